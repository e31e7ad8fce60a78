#pragma once
// A session object that Core makes after the service that uses it. The service keeps the
// cell from when it is built; Core sets it once, in its completion step, when every object of
// the session exists (Core::HandLater), and empties it before the object goes when the object
// goes before the service. Until then it reads null, as the object does not exist yet.
#include <memory>

template <class T>
class LaterObject {
public:
    LaterObject() : m_cell(std::make_shared<T*>(nullptr)) {}
    // A cell set already, for a helper shared by services built before and after the object.
    explicit LaterObject(T* object) : m_cell(std::make_shared<T*>(object)) {}
    T* Get() const { return *m_cell; }
    operator T*() const { return *m_cell; }
    T* operator->() const { return *m_cell; }

private:
    friend class Core;
    std::shared_ptr<T*> m_cell;
};
