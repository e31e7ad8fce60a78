/*
 * Keeps one hand's drawing menu and the drawing manager in step in both directions. Menu events
 * pass through the action table, which turns them into calls on the manager. Update brings back
 * what changed elsewhere: the brush type by comparing it with the last one shown, the colour by a
 * flag for each hand that the manager holds. The shown values are cached here, so a radio group is
 * selected anew only after a change.
 */
#include "toolchain/components/drawingtool/drawingtoolmenuhandler.h"

#include "pointannotations/drawingmanager/drawingmanager.h"
#include "rendering/kzgui/kzguielement.h"
#include "menustates/layoutactions.h"
#include "toolchain/toolcolourmenu.h"

namespace {

constexpr const char* k_colourRadio = "count_color_radio_button";
constexpr const char* k_brushRadio = "brush_radio_button";

}  // namespace

// The services pointer must not be null, since it is dereferenced without a test; only the getter
// inside it may be empty.
DrawingToolMenuHandler::DrawingToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain,
                                               std::shared_ptr<const DrawingToolServices> services)
    : ToolComponent(&toolchain), ToolMenuHandler(tool, rightHand), m_toolchain(toolchain), m_services(std::move(services)), m_rightHand(rightHand) {}

std::unique_ptr<KZ::GUIElement> DrawingToolMenuHandler::LoadMenu() {
    std::unique_ptr<KZ::GUIElement> menu = ToolMenuHandler::LoadMenu();
    m_menu = menu.get();
    CheckLayoutActions(m_menu, GetLayoutName(), Actions());
    if (DrawingManager* d = m_services->drawings ? m_services->drawings() : nullptr) {
        m_shownColor = d->GetColorIndex(m_rightHand);
        m_shownBrushType = d->GetBrushType(m_rightHand);
    }
    // While the grip erases, the colour the eraser returns to is the one shown.
    const int shown = m_shownColor == DrawingManager::k_colorCount - 1 && m_services->drawings && m_services->drawings()
                          ? m_services->drawings()->GetSavedColorIndex(m_rightHand)
                          : m_shownColor;
    FillSharedColourRadio(m_menu, k_colourRadio, shown);
    FillOptionRadio(m_menu, k_brushRadio, glm::ivec2(1, 2), m_shownBrushType, {"Plane", "Cube"},
                    glm::vec4(0.298f, 0.616f, 0.741f, 1.0f));
    return menu;
}

void DrawingToolMenuHandler::SetDisabled(bool disabled) {
    ToolMenuHandler::SetDisabled(disabled);
    if (disabled) m_menu = nullptr;
}

// Reached from Update's refresh only. A colour picked on this menu is recorded by OnColour and
// does not raise the count.
void DrawingToolMenuHandler::SelectColorOption(int index) {
    m_shownColor = index;
    ++m_colorSelections;
    SelectColourRadio(m_menu, k_colourRadio, index);
}

const DrawingToolMenuHandler::MenuTable& DrawingToolMenuHandler::Actions() {
    using H = DrawingToolMenuHandler;
    // Both act on the drawings, and do nothing without them.
    static const MenuTable s_table{
        {"select_count_color", &H::WithDrawings<&H::OnColour>},
        {"select_brush_type", &H::WithDrawings<&H::OnBrushType>},
    };
    return s_table;
}

bool DrawingToolMenuHandler::KnowsAction(std::string_view name) { return Actions().Knows(name); }

void DrawingToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    Actions().Dispatch(*this, event);
}

DrawingManager* DrawingToolMenuHandler::Drawings() const { return m_services->drawings ? m_services->drawings() : nullptr; }

void DrawingToolMenuHandler::OnColour(DrawingManager& d, const MenuEvent& event) {
    int32_t value = 0;
    if (!ParseMenuArgument(event, value)) return;
    // Only the colours and the eraser; anything else leaves the brush alone.
    if (value < 0 || value >= DrawingManager::k_colorCount) return;
    d.SelectColor(value, m_rightHand);
    // The other hand's Update reads the saved index, not the selected one, so the choice has to be
    // stored here too.
    d.SetSavedColorIndex(value, m_rightHand);
    m_shownColor = value;
    // The pair is ordered right, left. A choice on the right hand gives {false, true}: the left
    // menu is marked, and the right one, already up to date, is not.
    d.SetAreMenusDirty({!m_rightHand, m_rightHand});
}

void DrawingToolMenuHandler::OnBrushType(DrawingManager& d, const MenuEvent& event) {
    int32_t value = 0;
    if (!ParseMenuArgument(event, value)) return;
    if (value != 0 && value != 1) return;
    d.SetBrushType(value, m_rightHand);
    // Recording the type now keeps the next Update from taking this menu's own choice for an
    // outside change.
    m_shownBrushType = value;
}

void DrawingToolMenuHandler::Update(float) {
    DrawingManager* d = m_services->drawings ? m_services->drawings() : nullptr;
    if (!d) return;
    if (d->GetBrushType(m_rightHand) != m_shownBrushType) {
        m_shownBrushType = d->GetBrushType(m_rightHand);
        SelectColourRadio(m_menu, k_brushRadio, m_shownBrushType);
    }
    std::pair<bool, bool> dirty = d->GetAreMenusDirty();
    // This refers into the local copy of the pair, so clearing it reaches the manager only through
    // SetAreMenusDirty below.
    bool& mine = m_rightHand ? dirty.first : dirty.second;
    if (!mine) return;
    SelectColorOption(d->GetSavedColorIndex(m_rightHand));
    // Refreshed once: the flag is this menu's to clear, the other hand's stays.
    mine = false;
    d->SetAreMenusDirty(dirty);
}
