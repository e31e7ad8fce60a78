#pragma once
// A callback object the host application implements; the engine keeps it by plain pointer,
// never deletes it, and skips a pointer that was never set. Each call runs the host's
// delegate on the calling thread. A holder that may outlive the object (the host deletes it
// while it is still set) keeps its Lifetime beside the pointer and calls only while that has
// not expired.
#include <memory>
#include <string>

class CSharpCallback {
public:
    CSharpCallback() = default;
    // A copy is an object of its own, with a lifetime of its own.
    CSharpCallback(const CSharpCallback&) {}
    CSharpCallback& operator=(const CSharpCallback&) { return *this; }
    virtual ~CSharpCallback() = default;
    virtual void PerformVoidCallback() {}
    virtual void PerformVoidCallbackStringArg(std::string) {}
    virtual void PerformVoidCallbackIntArg(int) {}
    virtual void PerformVoidCallbackFloatArg(float) {}

    // Expires when this object is destroyed.
    std::weak_ptr<const void> Lifetime() const { return m_lifetime; }

private:
    std::shared_ptr<const void> m_lifetime = std::make_shared<char>(0);
};
