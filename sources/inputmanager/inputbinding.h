#pragma once
// One callback bound to a desktop input. The binder makes it, sets its mask and enabled flag
// and hands it to the input manager, which owns it from then on.
#include <cstdint>
#include <functional>
#include <utility>

class InputBinding {
public:
    virtual ~InputBinding() = default;
    // Nothing while disabled; else the target's method, else the general callable; with
    // neither, std::bad_function_call.
    virtual void Invoke() = 0;
    // The object the binding calls (null for a general callable without an owner): the
    // manager drops every binding of a target that goes away.
    virtual const void* GetTarget() const = 0;

    int32_t mask = 0;
    int32_t enabled = 0;
};

template <class T>
class InputBindingOf final : public InputBinding {
public:
    InputBindingOf(T* bindingTarget, void (T::*bindingMethod)(), int32_t kinds)
        : target(bindingTarget), method(bindingMethod) {
        mask = kinds;
        enabled = 1;
    }
    // A general callable owned by `owner` (which may be null when nothing owns it).
    InputBindingOf(T* owner, std::function<void()> callable, int32_t kinds)
        : target(owner), function(std::move(callable)) {
        mask = kinds;
        enabled = 1;
    }

    void Invoke() override {
        if (!enabled) return;
        if (method && target)
            (target->*method)();
        else if (function)
            function();
        else
            throw std::bad_function_call();
    }
    const void* GetTarget() const override { return target; }

    T* target = nullptr;
    void (T::*method)() = nullptr;
    std::function<void()> function;
};

// A general callable bound on behalf of an owner of any type.
class FunctionInputBinding final : public InputBinding {
public:
    FunctionInputBinding(const void* bindingOwner, std::function<void()> callable, int32_t kinds)
        : owner(bindingOwner), function(std::move(callable)) {
        mask = kinds;
        enabled = 1;
    }
    void Invoke() override {
        if (!enabled) return;
        if (!function) throw std::bad_function_call();
        function();
    }
    const void* GetTarget() const override { return owner; }

    const void* owner = nullptr;
    std::function<void()> function;
};
