#pragma once
// The colour choice the annotation tools share in their menus: a radio button of the seven
// annotation colours (0 Red .. 6 Violet), four to a row, and the choice read back from its
// event. 7 is the eraser, which the tools reach by the grip or the radial menu.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "menustates/menuevent.h"

namespace KZ {
class GUIElement;
}

namespace ToolColourMenu {
constexpr int32_t k_colourCount = 7;
constexpr int32_t k_eraser = 7;
}  // namespace ToolColourMenu

// Fills the radio button named `radio` of `menu` with the seven colours' names and values and
// checks `selected`; nothing when the menu lacks it.
void FillColourRadio(KZ::GUIElement* menu, const char* radio, int32_t selected, std::string (*name)(int),
                     glm::ivec3 (*value)(int));
// The same with the engine's shared annotation colours and their names.
void FillSharedColourRadio(KZ::GUIElement* menu, const char* radio, int32_t selected);
void SelectColourRadio(KZ::GUIElement* menu, const char* radio, int32_t index);
// A radio button of fixed options (one colour for all), `grid` as the radio button takes it;
// nothing when the menu lacks it.
void FillOptionRadio(KZ::GUIElement* menu, const char* radio, const glm::ivec2& grid, int32_t selected,
                     const std::vector<std::string>& labels, const glm::vec4& colour);
// The event's value as a colour 0..7; text that is no whole number, or a number outside, is
// logged and gives false.
bool ParseToolColour(const MenuEvent& event, int32_t& colour);
