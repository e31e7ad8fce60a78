#include "toolchain/components/drawingtool/drawingtoolmenuhandler.h"

#include "foundation/drawingmanager/drawingmanager.h"
#include "kzframework/kzgui/kzguielement.h"

DrawingToolMenuHandler::DrawingToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain,
                                               std::shared_ptr<const DrawingToolServices> services)
    : ToolComponent(&toolchain), ToolMenuHandler(tool, rightHand), m_toolchain(toolchain), m_services(std::move(services)), m_rightHand(rightHand) {}

std::unique_ptr<KZ::GUIElement> DrawingToolMenuHandler::LoadMenu() {
    std::unique_ptr<KZ::GUIElement> menu = ToolMenuHandler::LoadMenu();
    if (DrawingManager* d = m_services->drawings ? m_services->drawings() : nullptr) {
        m_shownColor = d->GetColorIndex(m_rightHand);
        m_shownBrushType = d->GetBrushType(m_rightHand);
    }
    return menu;
}

void DrawingToolMenuHandler::SelectColorOption(int index) {
    m_shownColor = index;
    ++m_colorSelections;
}

void DrawingToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    DrawingManager* d = m_services->drawings ? m_services->drawings() : nullptr;
    if (!d) return;
    const bool colour = event.action == "select_count_color";
    if (!colour && event.action != "select_brush_type") return;
    int32_t value = 0;
    if (!ParseMenuArgument(event, value)) return;
    if (colour) {
        // Only the colours and the eraser; anything else leaves the brush alone.
        if (value < 0 || value >= DrawingManager::k_colorCount) return;
        d->SelectColor(value, m_rightHand);
        d->SetSavedColorIndex(value, m_rightHand);
        m_shownColor = value;
        d->SetAreMenusDirty({!m_rightHand, m_rightHand});
    } else {
        if (value != 0 && value != 1) return;
        d->SetBrushType(value, m_rightHand);
        m_shownBrushType = value;
    }
}

void DrawingToolMenuHandler::Update(float) {
    DrawingManager* d = m_services->drawings ? m_services->drawings() : nullptr;
    if (!d) return;
    if (d->GetBrushType(m_rightHand) != m_shownBrushType) m_shownBrushType = d->GetBrushType(m_rightHand);
    std::pair<bool, bool> dirty = d->GetAreMenusDirty();
    bool& mine = m_rightHand ? dirty.first : dirty.second;
    if (!mine) return;
    SelectColorOption(d->GetSavedColorIndex(m_rightHand));
    // Refreshed once: the flag is this menu's to clear, the other hand's stays.
    mine = false;
    d->SetAreMenusDirty(dirty);
}
