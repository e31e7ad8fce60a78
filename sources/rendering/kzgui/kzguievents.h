#pragma once
// The event records of the GUI toolkit: pointers going to the widgets, and what the widgets
// report back (a press, an action, a hover change).
#include <cstdint>
#include <string>
#include <string_view>

namespace KZ {
namespace BasicEvents {

// A pointer's position in root GUI units.
struct GUIPointerMoveEvent {
    float x = 0.0f;
    float y = 0.0f;
    int32_t pointer = 0;
};

// A pointer's select button went down (pressed) or up. A draggable that takes a press marks
// it consumed, so that other draggables leave it alone.
struct GUIPointerButtonEvent {
    bool pressed = false;
    mutable bool consumed = false;
    int32_t pointer = 0;
};

// The result of an interaction: click, toggle, value change or drag report.
struct GUIAction {
    std::string action;
    std::string argument;
    bool checked = false;
    float value = 0.0f;
    float value2 = 0.0f;
    bool inProgress = true;
    int32_t pointer = 0;
};

// The text is the button's argument, valid while the event is delivered (sends are
// synchronous); a pointer crossing buttons copies nothing.
struct GUIHoverEvent {
    std::string_view text;
    int32_t pointer = 0;
    bool entered = false;
};

}  // namespace BasicEvents
}  // namespace KZ

// A button went down.
struct ToolCommandEvent {
    std::string action;
    std::string argument;
    int32_t pointer = 0;
};
