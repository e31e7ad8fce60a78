/*
 * Holds the tracer colour and turns the touch pad into a frame dial for the open project. Touches
 * reach the dial as events; each update feeds it the pad position and the project's frame state,
 * loads the frame it asks for and refreshes the display. Colour changes are stored here first and
 * then shown in the menu, if the tool has this one.
 */
#include "toolchain/components/pointtracertool/pointtracertoolscene.h"

#include <cstdio>

#include "regions/pointtracemanager/pointtracemanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/pointtracertool/pointtracertoolmenuhandler.h"
#include "toolchain/controllerinput.h"
#include "toolchain/swipecontrolcomponent.h"
#include "toolchain/toolchain.h"

bool PointTracerToolScene::OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) {
    DefaultToolScene::OnButtonTouch(controller, other, button);
    // Without a controller the touch counts as one at the pad's centre.
    m_dial.Touch(controller ? FirstAxis(*controller) : glm::vec2(0.0f));
    return true;
}

bool PointTracerToolScene::OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other,
                                           int button) {
    DefaultToolScene::OnButtonUntouch(controller, other, button);
    m_dial.Untouch();
    return true;
}

void PointTracerToolScene::Init(const pugi::xml_node& element) {
    DefaultToolScene::Init(element);
    m_dial = FrameDial();
    m_color = 0;
    m_previousColor = 0;
}

void PointTracerToolScene::Update(float dt) {
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    const glm::vec2 pad = controller ? FirstAxis(*controller) : glm::vec2(0.0f);
    VoxelProject* project = m_services->project ? m_services->project() : nullptr;
    FrameDial::Project answers;
    if (project) {
        project->GetTimeFrame(answers.currentFrame, answers.frameCount);
        answers.frameHz = project->GetFrameHzValue();
        answers.voxel = project->GetType() == BaseProject::Type::Voxel;
        answers.playing = project->IsPlaying();
        answers.busy = project->IsBusy();
    }
    bool stepped = false;
    // Null tells the dial that no project is open; a negative result means there is no frame to
    // load.
    const int32_t load = m_dial.Update(pad, dt, project ? &answers : nullptr, stepped);
    if (stepped) {
        if (controller) HapticPulse(*controller, 0.5f);
        // The finger movement that stepped the dial must not also count as a swipe.
        if (SwipeControlComponent* swipe = m_toolchain ? m_toolchain->GetSwipeControl() : nullptr) swipe->CancelSwipe();
    }
    if (project && load >= 0) project->LoadFrame(load, true);
    FillDisplay();
    const ToolContext* context = m_toolchain ? m_toolchain->GetContext() : nullptr;
    m_display.Show(m_services->drawDisplay, m_services->geometry, controller.get(), context ? context->world : nullptr);
}

std::string PointTracerToolScene::GetTracerColorName() const {
    return PointTraceManager::GetColorNameByID(GetTracerColor());
}

void PointTracerToolScene::SetTracerColor(int colour) {
    // Choosing the eraser twice must not make it its own return colour: from 3, two calls with 7
    // leave 3 stored, and RestoreTracerColor gives 3.
    if (m_color != k_eraser) m_previousColor = m_color;
    m_color = colour;
    SelectInMenu(colour);
}

void PointTracerToolScene::RestoreTracerColor() {
    m_color = m_previousColor;
    SelectInMenu(m_color);
}

void PointTracerToolScene::SelectInMenu(int colour) {
    if (auto* menu = m_toolchain ? dynamic_cast<PointTracerToolMenuHandler*>(m_toolchain->GetMenuHandler()) : nullptr)
        menu->SelectColor(colour);
}

void PointTracerToolScene::FillDisplay() {
    char text[64];
    // The dial's target is shown, which can differ from the frame the project is on.
    std::snprintf(text, sizeof(text), "Frame: <c#a0a010ff>%d</c>", m_dial.targetFrame);
    m_display.SetText(0, text);
    if (GetTracerColor() == k_eraser) {
        m_display.SetText(1, "<c#aa2222ff>ERASER MODE</c>");
        return;
    }
    std::snprintf(text, sizeof(text), "Color: <c#a0a010ff>%s</c>", PointTraceManager::GetColorNameByID(GetTracerColor()).c_str());
    m_display.SetText(1, text);
}

std::vector<std::string> PointTracerToolScene::DisplayLines() {
    // Filled here as well, so the lines are current even when no Update has run since the colour
    // changed.
    FillDisplay();
    return {m_display.GetLines()[0].text, m_display.GetLines()[1].text};
}
