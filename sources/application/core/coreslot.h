#pragma once
// One owned session object of Core. The slot is filled where the object's class is complete
// and remembers how to delete it, so Core's header needs only forward declarations and a
// slot whose class is not built yet costs nothing.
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

    template <class... Args>
    T* Create(Args&&... args) {
        Reset();
        m_object = new T(std::forward<Args>(args)...);
        m_destroy = [](T* object) { delete object; };
        return m_object;
    }
    // Destroys the object; the slot reads null while its destructor runs.
    void Reset() {
        T* object = m_object;
        m_object = nullptr;
        if (object) m_destroy(object);
    }

private:
    T* m_object = nullptr;
    void (*m_destroy)(T*) = nullptr;
};
