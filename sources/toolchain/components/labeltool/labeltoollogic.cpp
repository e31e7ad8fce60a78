/*
 * Places labels at the controller tip, removes them, and draws what a trigger release would act
 * on. Grip events switch the delete mode, which Update also checks against the button in each
 * frame; the trigger release reads it to choose between removing and placing. Update turns dial
 * steps into m_labelSize, the size in the scene, and a placement converts that into the project's
 * measure. The label index is moved by the radial menu's callbacks and used by preview and
 * placement alike.
 */
#include "toolchain/components/labeltool/labeltoollogic.h"

#include <cmath>
#include <cstdlib>

#include <glm/geometric.hpp>

#include "configsettings/configsettings.h"
#include "pointannotations/labelmanager/labelmanager.h"
#include "volume/octreedriver/itransformation.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/linerunsync.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "toolchain/buttonstates.h"
#include "toolchain/controllerinput.h"
#include "toolchain/drawcrosshair.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/swipecontrolcomponent.h"
#include "toolchain/toolchain.h"

// Counts down from k_dialSteps, so a higher step means a smaller label: step 0 gives 8 * 0.00025 =
// 0.002 and step 7 gives 0.00025.
float LabelToolLogic::SizeOfStep(int step) { return float(std::abs(step - k_dialSteps)) * k_sizeStep; }

LabelManager* LabelToolLogic::Labels() const { return m_services->labels ? m_services->labels() : nullptr; }

void LabelToolLogic::Init(const pugi::xml_node&) {
    m_dial = TrackpadDial1();
    m_dial.steps[0] = k_dialSteps;
    m_dial.inertia[0] = false;
    m_dial.wrap = false;
    m_dial.speed[0] = 0.0f;
    m_dial.value[0] = 47.1238899f / 8.0f;
    m_dial.listener = [this] {
        if (SwipeControlComponent* swipe = m_toolchain ? m_toolchain->GetSwipeControl() : nullptr) swipe->CancelSwipe();
    };
    // The stored step count decides the first size, 3 * 0.00025 = 0.00075; the dial has no say
    // until Update sees it turned.
    m_labelSize = float(m_sizeSteps) * k_sizeStep;
    FillRadialMenu();
}

// Runs at Init and again at each pad press, so the up section follows the showLabels setting even
// when it was changed elsewhere.
void LabelToolLogic::FillRadialMenu() {
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    if (!radial) return;
    using R = RadialMenuComponent;
    SetToggleSection(Settings().GetBoolVariable("showLabels"));
    radial->SetCallback(R::k_up, R::k_click, [this] { ToggleLabels(); });
    radial->SetLabel(R::k_left, "Previous Label");
    radial->SetCallback(R::k_left, R::k_click, [this] { PreviousLabel(); });
    radial->SetLabel(R::k_right, "Next Label");
    radial->SetCallback(R::k_right, R::k_click, [this] { NextLabel(); });
    radial->SetLabel(R::k_center, "Cancel");
}

void LabelToolLogic::SetToggleSection(bool shown) {
    if (RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr)
        radial->SetLabel(RadialMenuComponent::k_up, shown ? "Hide Labels" : "Show Labels");
}

void LabelToolLogic::NextLabel() {
    // The manager picks the neighbouring index; without one the index stays.
    if (LabelManager* labels = Labels()) m_labelIndex = labels->GetNextLabelIndex(m_labelIndex);
}

void LabelToolLogic::PreviousLabel() {
    if (LabelManager* labels = Labels()) m_labelIndex = labels->GetPreviousLabelIndex(m_labelIndex);
}

void LabelToolLogic::ToggleLabels() {
    if (!Labels()) return;
    const bool shown = !Settings().GetBoolVariable("showLabels");
    Settings().SetBoolVariable("showLabels", shown);
    if (m_services->saveConfig) m_services->saveConfig();
    SetToggleSection(shown);
}

bool LabelToolLogic::OnButtonPress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    // The radial menu opens on the pad's press after the components.
    if (button == KZ::VR::ButtonPad) FillRadialMenu();
    if (button != KZ::VR::ButtonGrip) return false;
    m_deleteMode = true;
    return true;
}

bool LabelToolLogic::OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    if (button == KZ::VR::ButtonGrip) {
        // Letting go of the grip before the trigger turns the coming trigger release into a
        // placement.
        m_deleteMode = false;
        return true;
    }
    if (button != KZ::VR::ButtonTrigger) return false;
    LabelManager* labels = Labels();
    const ITransformation* transformation = m_services->transformation ? m_services->transformation() : nullptr;
    const KZ::VR::IControllerPtr hand = controller ? controller : (m_toolchain ? m_toolchain->m_controller : nullptr);
    if (!labels || !transformation || !hand) return true;
    if (m_deleteMode) {
        const LabelManager::LabelInstance near =
            labels->GetNearestLabelInstance(GetControllerTipPosition(*hand), *transformation);
        // An empty text marks that no label was near enough, so nothing is removed.
        if (!near.text.empty()) labels->RemoveLabelInstance(near);
    } else {
        // The scene size is divided by scale over unit factor, so that the label keeps its chosen
        // size at the present scale: 0.00075 at scale 2 and unit factor 1 is stored as 0.000375. A
        // zero scale yields size 0, which the test below rejects.
        const float s = transformation->GetScale();
        const float u = transformation->GetUnitFactor();
        const glm::vec3 p = GetControllerTipInProject(*hand);
        // A placement without a size (a project of no extent) or a position is not stored.
        const float size = s != 0.0f ? m_labelSize / (s / u) : 0.0f;
        if (std::isfinite(size) && size > 0.0f && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
            labels->AddLabelInstance(m_labelIndex, p, size);
    }
    HapticPulse(hand, 2.0f);
    return true;
}

bool LabelToolLogic::OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    if (button != KZ::VR::ButtonPad || !Labels()) return false;
    m_dial.touched = true;
    const glm::vec2 v = controller ? FirstAxis(*controller) : glm::vec2(0.0f);
    // Below 0.001 the vector is kept as it is, since normalizing a zero length would divide by
    // zero; (0.3, 0.4) becomes (0.6, 0.8).
    m_dial.lastDirection = glm::length(v) > 0.001f ? glm::normalize(v) : v;
    return true;
}

bool LabelToolLogic::OnButtonUntouch(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    if (button != KZ::VR::ButtonPad) return false;
    m_dial.touched = false;
    return true;
}

void LabelToolLogic::Update(float dt) {
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    // Polling the grip ends delete mode even if its release event never reached this component.
    if (!IsButtonPressed(controller, KZ::VR::ButtonGrip)) m_deleteMode = false;
    // Set before the early returns below, so the toolchain's label state is kept current without a
    // controller too.
    if (m_toolchain) m_toolchain->m_labelState = m_deleteMode ? 1 : 0;
    LabelManager* labels = Labels();
    const ITransformation* transformation = m_services->transformation ? m_services->transformation() : nullptr;
    GeometryRenderer* renderer = m_services->geometry;
    if (!controller) return;
    const glm::vec3 tip = GetControllerTipPosition(*controller);
    if (m_deleteMode) {
        if (!renderer) return;
        // Without a shared line sink the crosshairs go to this local one, so the drawing code
        // needs no branch.
        UnsharedLineRuns unshared;
        LineRunSync& lines = m_services->lines ? *m_services->lines : unshared;
        const glm::ivec4 red(255, 0, 0, 255);
        DrawCrosshair(*renderer, lines, tip, 0.01f, 0.001f, red);
        if (!labels || !transformation) return;
        const LabelManager::LabelInstance near = labels->GetNearestLabelInstance(tip, *transformation);
        if (!near.text.empty())
            DrawCrosshair(*renderer, lines, transformation->ProjectToWorld(near.position), 0.02f, 0.002f, red);
        // Delete mode ends the frame here, so neither the dial nor the label preview runs while it
        // lasts.
        return;
    }
    if (!labels) return;
    // A pressed pad opens the radial menu: the dial waits until it is let go.
    if (ButtonState(controller, KZ::VR::ButtonPad) < 2) {
        TrackpadDial1::Update(m_dial, controller, dt);
        if (m_dial.turned) {
            // Step 2 gives |2 - 8| = 6 size steps, a size of 0.0015.
            m_sizeSteps = std::abs(m_dial.step[0] - k_dialSteps);
            m_labelSize = float(m_sizeSteps) * k_sizeStep;
        }
    }
    const LabelManager::LabelTexture label = labels->GetLabel(m_labelIndex);
    if (!label.texture || !renderer) return;
    renderer->SetBillboardTexture(label.texture, label.size, label.size / 2);
    renderer->AddVertex(tip, m_labelSize, glm::ivec4(255));
    renderer->EndBillboards();
}
