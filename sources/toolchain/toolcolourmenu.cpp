/*
 * Fills and reads the colour and option radio buttons of tool menus. The fill and select functions
 * find their button by name through one lookup and do nothing when it is missing. In the other
 * direction, an event's argument is parsed and range-checked before the caller's colour changes.
 */
#include "toolchain/toolcolourmenu.h"

#include <vector>

#include "kzframework/kzassert.h"
#include "kzframework/kzconstants.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguielement.h"

namespace {

// The cast also gives null for an element of another type, so callers need one test for no menu,
// no element and wrong type.
KZ::GUIRadioButton* Radio(KZ::GUIElement* menu, const char* name) {
    return menu ? dynamic_cast<KZ::GUIRadioButton*>(menu->FindElement(name)) : nullptr;
}

}  // namespace

void FillColourRadio(KZ::GUIElement* menu, const char* radio, int32_t selected, std::string (*name)(int),
                     glm::ivec3 (*value)(int)) {
    KZ::GUIRadioButton* button = Radio(menu, radio);
    if (!button) return;
    std::vector<std::string> names;
    std::vector<glm::vec4> colours;
    for (int i = 0; i < ToolColourMenu::k_colourCount; ++i) {
        names.push_back(name(i));
        const glm::ivec3 rgb = value(i);
        // The float divisor keeps the fraction: 128 becomes about 0.502, where integer division
        // would give 0.
        colours.emplace_back(rgb.r / 255.0f, rgb.g / 255.0f, rgb.b / 255.0f, 1.0f);
    }
    button->SetOptionsWithActions(glm::ivec2(4, 2), selected, names, colours);
}

void FillSharedColourRadio(KZ::GUIElement* menu, const char* radio, int32_t selected) {
    if (KZ::GUIRadioButton* button = Radio(menu, radio)) button->SetOptionsWithActions(glm::ivec2(4, 2), selected, k_colorNames, k_colors);
}

void FillOptionRadio(KZ::GUIElement* menu, const char* radio, const glm::ivec2& grid, int32_t selected,
                     const std::vector<std::string>& labels, const glm::vec4& colour) {
    if (KZ::GUIRadioButton* button = Radio(menu, radio)) button->SetOptions(grid, selected, labels, colour);
}

void SelectColourRadio(KZ::GUIElement* menu, const char* radio, int32_t index) {
    if (KZ::GUIRadioButton* button = Radio(menu, radio)) button->Select(index);
}

bool ParseToolColour(const MenuEvent& event, int32_t& colour) {
    int32_t parsed = 0;
    if (!ParseMenuArgument(event, parsed)) return false;
    // The bound is inclusive: 7 passes although the radio offers only 0 to 6, while -1 and 8 are
    // refused and leave `colour` as it was.
    if (parsed < 0 || parsed > ToolColourMenu::k_eraser) {
        Print(LogWarning, "Colour %d of \"%s\" refused: the colours are 0 to %d", parsed, event.action.c_str(),
              ToolColourMenu::k_eraser);
        return false;
    }
    colour = parsed;
    return true;
}
