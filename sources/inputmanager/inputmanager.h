#pragma once
// Binds callbacks to desktop inputs: a key, a mouse button or the wheel, and the kinds of
// change each fires on. Receives the window's key, button and scroll events from the event
// manager. Frame thread only; no lock.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "inputmanager/inputbinding.h"
#include "kzframework/kzbasicevents.h"
#include "kzframework/kzeventmanager.h"

class InputManager : public KZ::EventReceiver<KZ::BasicEvents::OnKeyEvent>,
                     public KZ::EventReceiver<KZ::BasicEvents::OnMouseButtonEvent>,
                     public KZ::EventReceiver<KZ::BasicEvents::OnScrollEvent> {
public:
    // Input codes: mouse buttons 0-2, keys 3-64 (the window callbacks' table), the wheel 79.
    static constexpr int32_t k_wheel = 79;
    // Kinds of change: bits 1, 2, 4 combine; the wheel steps match only alone.
    enum Kind : int32_t { Pressed = 1, Released = 2, Repeated = 4, WheelUp = 8, WheelDown = 16 };

    InputManager() = default;
    ~InputManager() override;
    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    // Registers the three receivers (mouse button, key, scroll) with mask 255.
    void RegisterWith(KZ::EventManager& events);

    // Takes ownership; the binding's own mask decides when it fires (`kind` is the binder's
    // note of the same). A binding added while a dispatch runs waits for the next event.
    void BindInput(int32_t code, int32_t kind, InputBinding* binding);
    template <class T>
    void BindInput(int32_t code, int32_t kind, T* target, void (T::*method)()) {
        BindInput(code, kind, new InputBindingOf<T>(target, method, kind));
    }
    // A callable bound on behalf of `owner`, which UnbindTarget(owner) removes again.
    void BindFunction(int32_t code, int32_t kind, std::function<void()> callable, const void* owner = nullptr);
    // Removes every binding whose target is `target`. Safe from inside a callback: a removed
    // binding still waiting in this event's dispatch is not called.
    void UnbindTarget(const void* target);
    // Switches every binding of `owner` on or off, keeping it in place: a paused menu's keys
    // stay bound but do nothing until it is resumed.
    void SetOwnerBindingsEnabled(const void* owner, bool enabled);
    // Deletes every binding of `owner`; the others keep their order.
    void RemoveOwnerBindings(const void* owner) { UnbindTarget(owner); }

    // Calls the bindings of `code` whose mask matches `state`, in binding order.
    void Dispatch(int32_t code, int32_t state);
    // Accumulates wheel amounts; a sum of 1 or more (-1 or less) fires one step up (down).
    void OnScroll(float amount);

    float GetScrollSum() const { return m_scrollSum; }
    size_t GetBindingCount(int32_t code) const;

    void EventReceiver_OnEvent(const KZ::BasicEvents::OnKeyEvent& event) override { Dispatch(event.key, event.state); }
    void EventReceiver_OnEvent(const KZ::BasicEvents::OnMouseButtonEvent& event) override {
        Dispatch(event.button, event.state);
    }
    void EventReceiver_OnEvent(const KZ::BasicEvents::OnScrollEvent& event) override { OnScroll(event.amount); }

private:
    static bool Matches(int32_t mask, int32_t state);
    void Collect(int32_t code, int32_t state, bool wheelStep, std::vector<InputBinding*>& into);
    void Run(std::vector<InputBinding*>& pending);

    std::map<int32_t, std::vector<InputBinding*>> m_bindings;
    // Reused by the outermost dispatch, so dispatching allocates nothing once warm. A
    // dispatch started from a callback collects into a list of its own instead.
    std::vector<InputBinding*> m_pending;
    // The pending lists being walked now; unbinding blanks its bindings in them.
    std::vector<std::vector<InputBinding*>*> m_running;
    // Bindings removed during a dispatch, deleted once the outermost one ends.
    std::vector<InputBinding*> m_retired;
    float m_scrollSum = 0.0f;
};
