#include "inputmanager/inputmanager.h"

#include <algorithm>

InputManager::~InputManager() {
    for (auto& [code, bindings] : m_bindings)
        for (InputBinding* binding : bindings) delete binding;
    for (InputBinding* binding : m_retired) delete binding;
    m_bindings.clear();
    // The receivers' own destructors remove them from the event manager (scroll, mouse
    // button, key, in reverse order of the bases).
}

void InputManager::RegisterWith(KZ::EventManager& events) {
    events.AddReceiver<KZ::BasicEvents::OnMouseButtonEvent>(this, 0xFF);
    events.AddReceiver<KZ::BasicEvents::OnKeyEvent>(this, 0xFF);
    events.AddReceiver<KZ::BasicEvents::OnScrollEvent>(this, 0xFF);
}

void InputManager::BindInput(int32_t code, int32_t, InputBinding* binding) {
    if (!binding) return;
    m_bindings[code].push_back(binding);
}

void InputManager::BindFunction(int32_t code, int32_t kind, std::function<void()> callable, const void* owner) {
    BindInput(code, kind, new FunctionInputBinding(owner, std::move(callable), kind));
}

void InputManager::UnbindTarget(const void* target) {
    if (!target) return;
    for (auto& [code, bindings] : m_bindings) {
        auto gone = std::stable_partition(bindings.begin(), bindings.end(),
                                          [target](const InputBinding* b) { return b->GetTarget() != target; });
        for (auto it = gone; it != bindings.end(); ++it) {
            InputBinding* binding = *it;
            if (m_running.empty()) {
                delete binding;
                continue;
            }
            // A dispatch is walking its list: blank the binding there and delete it later.
            for (std::vector<InputBinding*>* pending : m_running)
                std::replace(pending->begin(), pending->end(), binding, static_cast<InputBinding*>(nullptr));
            m_retired.push_back(binding);
        }
        bindings.erase(gone, bindings.end());
    }
}

void InputManager::SetOwnerBindingsEnabled(const void* owner, bool enabled) {
    if (!owner) return;
    for (auto& [code, bindings] : m_bindings)
        for (InputBinding* binding : bindings)
            if (binding->GetTarget() == owner) binding->enabled = enabled ? 1 : 0;
}

size_t InputManager::GetBindingCount(int32_t code) const {
    const auto found = m_bindings.find(code);
    return found == m_bindings.end() ? 0 : found->second.size();
}

bool InputManager::Matches(int32_t mask, int32_t state) {
    return (mask & state & (Pressed | Released | Repeated)) != 0 || (mask == WheelUp && state == WheelUp) ||
           (mask == WheelDown && state == WheelDown);
}

void InputManager::Collect(int32_t code, int32_t state, bool wheelStep, std::vector<InputBinding*>& into) {
    const auto found = m_bindings.find(code);
    if (found == m_bindings.end()) return;
    for (InputBinding* binding : found->second)
        if (wheelStep ? binding->mask == state : Matches(binding->mask, state)) into.push_back(binding);
}

void InputManager::Run(std::vector<InputBinding*>& pending) {
    m_running.push_back(&pending);
    // Popped and cleared whatever a callback throws, so the next dispatch starts clean.
    struct Finish {
        InputManager& manager;
        std::vector<InputBinding*>& pending;
        ~Finish() {
            manager.m_running.pop_back();
            pending.clear();
            if (manager.m_running.empty()) {
                for (InputBinding* binding : manager.m_retired) delete binding;
                manager.m_retired.clear();
            }
        }
    } finish{*this, pending};
    // By index: the list does not grow, but an unbind may blank entries while it is walked.
    for (size_t i = 0; i < pending.size(); ++i)
        if (InputBinding* binding = pending[i]) binding->Invoke();
}

void InputManager::Dispatch(int32_t code, int32_t state) {
    if (m_running.empty()) {
        Collect(code, state, false, m_pending);
        if (!m_pending.empty()) Run(m_pending);
        return;
    }
    // A callback dispatching again: its own list, so the outer one is neither cleared nor
    // extended.
    std::vector<InputBinding*> nested;
    Collect(code, state, false, nested);
    if (!nested.empty()) Run(nested);
}

void InputManager::OnScroll(float amount) {
    m_scrollSum += amount;
    auto step = [this](int32_t kind) {
        std::vector<InputBinding*> nested;
        std::vector<InputBinding*>& pending = m_running.empty() ? m_pending : nested;
        Collect(k_wheel, kind, true, pending);
        if (!pending.empty()) Run(pending);
    };
    // One step at most per event, whatever its size; the remainder is dropped.
    if (m_scrollSum >= 1.0f) {
        m_scrollSum = 0.0f;
        step(WheelUp);
    }
    if (m_scrollSum <= -1.0f) {
        m_scrollSum = 0.0f;
        step(WheelDown);
    }
}
