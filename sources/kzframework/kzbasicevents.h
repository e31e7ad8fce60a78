#pragma once
// The input event records that the window callbacks send through the event manager.
#include <cstdint>

namespace KZ {
namespace BasicEvents {

// Key states and mouse-button states.
enum : int32_t { k_statePressed = 1, k_stateReleased = 2, k_stateRepeated = 4 };

struct OnKeyEvent {
    int32_t key = 0;          // framework key code
    int32_t platformKey = 0;  // the window layer's key number
    int32_t state = 0;        // 1 pressed, 2 released, 4 repeated
    int32_t reserved0 = 0;    // three further fields, 0 from the window callbacks
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
};

struct OnCharEvent {
    uint32_t codepoint = 0;  // Unicode code point of the typed character
};

struct OnMouseButtonEvent {
    int32_t button = 0;  // 0 left, 1 right, 2 middle, -1 any other
    int32_t state = 0;   // 1 pressed, 2 released, -1 any other action
};

struct OnMouseMoveEvent {
    float x = 0.0f;  // window pixels, origin at the top left of the client area
    float y = 0.0f;
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
};

struct OnScrollEvent {
    float amount = 0.0f;  // vertical offset; one wheel notch is 1 up, -1 down
    uint8_t kind = 1;     // 1 from the window; hand-held tools use other values
    int32_t source = 0;
};

struct OnJoystickMoveEvent {
    float axes[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // strafe, forward, yaw and pitch sticks
};

}  // namespace BasicEvents
}  // namespace KZ
