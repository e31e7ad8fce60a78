#pragma once
// For the fuzz targets that drive tools: the input read front to back (zero past its end) and
// a hand controller whose buttons, pad and pose the input sets.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <list>
#include <memory>
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "rendering/kzvr/kzvrbackend.h"
#include "menustates/menuevent.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolcomponent.h"
#include "toolchain/toolmenuhandler.h"

namespace QvFuzz {

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    template <class T>
    T Take() {
        // The bytes left, zeros past the end (copied whole: GCC 12 at -O3 read a byte loop here
        // as writing past the array).
        uint8_t raw[sizeof(T)] = {};
        const size_t n = std::min(sizeof(T), m_size - m_at);
        if (n > 0) std::memcpy(raw, m_data + m_at, n);
        m_at += n;
        T value;
        std::memcpy(&value, raw, sizeof(T));
        return value;
    }
    // Up to `limit - 1` bytes of text.
    std::string Text(size_t limit = 24) {
        const size_t length = Take<uint8_t>() % limit;
        std::string text;
        for (size_t i = 0; i < length && More(); ++i) text += static_cast<char>(Take<uint8_t>());
        return text;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

class Hand : public KZ::VR::IHandController {
public:
    Hand() : IHandController("fuzz", 1) {
        // The pad, then the trigger's pull on the second axis's x.
        m_axes = {glm::vec2(0.0f), glm::vec2(0.0f)};
        m_buttons = {0, 0, 0, 0, 0};
        SetRightHand(true);
    }
    void SetPosition(const glm::vec3& p) override { m_position = p; }
    const std::list<glm::vec2>& GetAxes() override { return m_axes; }
    const std::list<int>& GetButtonStates() override { return m_buttons; }
    void TriggerHapticPulse(float, int) override {}
    void Set(int button, int state) { *std::next(m_buttons.begin(), button) = state; }
    void Pad(const glm::vec2& pad) { m_axes.front() = pad; }
    void Axes(const glm::vec2& pad, float trigger) {
        m_axes.front() = pad;
        m_axes.back().x = trigger;
    }

private:
    std::list<glm::vec2> m_axes;
    std::list<int> m_buttons;
};

// One of the hand's five buttons pressed, touched or released as the input says, and the
// tool's components told so in their order.
inline void Press(Bytes& in, const std::shared_ptr<Hand>& hand, Toolchain& tool) {
    const int button = in.Take<uint8_t>() % 5;
    const int state = in.Take<uint8_t>() % 4;
    hand->Set(button, state);
    tool.DispatchInput([&](ToolComponent& c) {
        return state >= 2   ? c.OnButtonPress(hand, nullptr, button)
               : state == 1 ? c.OnButtonTouch(hand, nullptr, button)
                            : c.OnButtonUnpress(hand, nullptr, button);
    });
}

// A menu event named by the input from `names`, with the input's text, tick, value and
// pointer, sent to the tool's menu when it has one.
template <size_t N>
inline void SendMenuEvent(Bytes& in, const char* const (&names)[N], ToolMenuHandler* menu) {
    MenuEvent event;
    event.action = names[in.Take<uint8_t>() % N];
    event.argument = in.Text();
    event.checked = in.Take<uint8_t>() & 1;
    event.value = in.Take<float>();
    event.pointer = in.Take<int8_t>();
    if (menu) menu->EventReceiver_OnEvent(event);
}

}  // namespace QvFuzz
