#pragma once
// One owned session object of Core. The slot is filled where the object's class is complete
// and remembers how to delete it, so Core's header needs only forward declarations and a
// slot whose class is not built yet costs nothing. A slot may publish its object into a
// field of Core's set of objects (SessionObjects): the field holds the object from the end of
// its construction to the start of its destruction, exactly as Get() does.
#include <utility>

template <class T>
class CoreSlot {
public:
    CoreSlot() = default;
    ~CoreSlot() { Reset(); }
    CoreSlot(const CoreSlot&) = delete;
    CoreSlot& operator=(const CoreSlot&) = delete;

    T* Get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    // The field this slot keeps equal to Get(); set once, before the slot is filled.
    void PublishTo(T** field) {
        m_published = field;
        if (m_published) *m_published = m_object;
    }

    template <class... Args>
    T* Create(Args&&... args) {
        Reset();
        m_object = new T(std::forward<Args>(args)...);
        m_destroy = [](T* object) { delete object; };
        if (m_published) *m_published = m_object;
        return m_object;
    }
    // Destroys the object; the slot (and its published field) reads null while its
    // destructor runs.
    void Reset() {
        T* object = m_object;
        m_object = nullptr;
        if (m_published) *m_published = nullptr;
        if (object) m_destroy(object);
    }

private:
    T* m_object = nullptr;
    void (*m_destroy)(T*) = nullptr;
    T** m_published = nullptr;
};
