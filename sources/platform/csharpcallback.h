#pragma once
// A callback object the host application implements; the engine keeps it by plain pointer,
// never deletes it, and skips a pointer that was never set. Each call runs the host's
// delegate on the calling thread.
#include <string>

class CSharpCallback {
public:
    virtual ~CSharpCallback() = default;
    virtual void PerformVoidCallback() {}
    virtual void PerformVoidCallbackStringArg(std::string) {}
    virtual void PerformVoidCallbackIntArg(int) {}
    virtual void PerformVoidCallbackFloatArg(float) {}
};
