/*
 * Turns touches on the pad into a vertex radius and draws the value near the controller.
 * OnButtonTouch records the controller, Update waits out the delay, seeds the dial with the
 * finger's direction and advances it, and OnButtonUntouch clears that state. The dial is what they
 * share: SetRadiusStep writes its angle, and the label reads its step.
 */
#include "toolchain/components/swctool/swctoolscene.h"

#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>

#include "configsettings/configsettings.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "volume/octreedriver/itransformation.h"
#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/buttonstates.h"
#include "toolchain/swipecontrolcomponent.h"
#include "toolchain/toolchain.h"

namespace {

constexpr float k_twoPi = 6.2831855f;

}  // namespace

void SWCToolScene::Init(const pugi::xml_node& element) {
    ProofreadToolScene::Init(element);
    TrackpadDial2& dial = GetDial();
    dial.steps = {4, k_radiusSteps};
    dial.inertia = {true, false};
    dial.wrap = false;
    // A quarter of pi is 6.25 detents of 2 pi / 50, which by SetRadiusStep's mapping lies in step
    // 7.
    dial.value[1] = 0.7853982f;
    dial.speed = {0.0f, 0.0f};
    dial.selectedChannel = (dial.activeChannel + 1) % 2;
    dial.listener = [this] { CancelSwipe(); };
}

void SWCToolScene::CancelSwipe() const {
    if (SwipeControlComponent* swipe = m_toolchain ? m_toolchain->GetSwipeControl() : nullptr) swipe->CancelSwipe();
}

bool SWCToolScene::Locked(const KZ::VR::IController& controller) const {
    return Settings().GetBoolVariable(controller.IsRightHand() ? "lockRadiusR" : "lockRadiusL");
}

bool SWCToolScene::OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    if (button == KZ::VR::ButtonPad && controller && !Locked(*controller)) {
        m_touching = controller;
        m_touchTime = 0.0f;
        m_dialStarted = false;
    }
    return false;
}

bool SWCToolScene::OnButtonUntouch(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    // The lock isn't checked here, so a touch begun before the radius was locked still ends.
    if (button == KZ::VR::ButtonPad) {
        m_touching.reset();
        m_dialStarted = false;
        m_touchTime = 0.0f;
        GetDial().touched = false;
    }
    return false;
}

void SWCToolScene::SetRadiusStep(int n) {
    // Aiming at the middle keeps rounding from tipping into a neighbour: n = 1 gives about 0.063
    // and n = 50 about 6.220, just under a full turn. n must be 1 to 50.
    GetDial().value[1] = (k_twoPi / float(k_radiusSteps)) * (float(n - 1) + 0.5f);
    CancelSwipe();
}

void SWCToolScene::Update(float dt) {
    // A negative or non-finite frame time counts as zero, so it can't spoil the touch timer.
    const float step = std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
    TrackpadDial2& dial = GetDial();
    // 1. A touch starts the dial only after 0.3 s: a short tap never turns it.
    if (m_touching && !m_dialStarted) {
        m_touchTime += step;
        if (m_touchTime > k_touchDelay) {
            dial.touched = true;
            glm::vec2 direction(0.0f);
            if (auto* hand = dynamic_cast<KZ::VR::IHandController*>(m_touching.get()); hand && !hand->GetAxes().empty())
                direction = hand->GetAxes().front();
            // Normalizing a zero vector would give NaN, so a finger at the centre keeps its tiny
            // direction.
            if (glm::length(direction) > 0.001f) direction = glm::normalize(direction);
            dial.lastDirection = direction;
            m_dialStarted = true;
            m_touchTime = 0.0f;
        }
    }
    // 2.
    if (m_touching) DrawRadiusLabel(*m_touching);
    // 3.
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    // The lock is checked again because it can be switched on during a touch.
    if (controller && (ButtonState(controller, KZ::VR::ButtonPad) & 1) && !Locked(*controller))
        TrackpadDial2::Update(dial, controller, step);
}

void SWCToolScene::DrawRadiusLabel(const KZ::VR::IController& controller) {
    VoxelProject* project = m_services->project ? m_services->project() : nullptr;
    GeometryRenderer* renderer = m_services->geometry;
    const ToolContext* context = m_toolchain ? m_toolchain->GetContext() : nullptr;
    if (!project || !renderer || !m_services->label) return;
    const ITransformation* transformation = project->GetTransformation();
    const SWCManager* skeleton = project->GetSWCManager();
    const float projectScale = transformation ? transformation->GetAxisScale().x : 1.0f;
    // The vector is the unit diagonal (1/√3 per axis), and w = 0 leaves out translation, so a
    // uniform scale of 2 gives 2.
    const float skeletonScale =
        skeleton ? glm::length(glm::vec3(skeleton->GetTransform() * glm::vec4(0.57735f, 0.57735f, 0.57735f, 0.0f))) : 1.0f;
    // Dividing by both scales turns the length into project units: step 50 is 0.15, and with a
    // project scale of 0.01 and a skeleton scale of 1 the label reads 15.00.
    const float radius = float(GetRadiusStep()) * 0.003f / projectScale / skeletonScale;
    char text[160];
    std::snprintf(text, sizeof text, "<c#555555ff><b>Radius:</b></c> %.2f <b>%s</b>", double(radius),
                  project->GetProjectUnit().c_str());
    const glm::ivec2 size(256, 64);
    // Redrawn only when the text changes, or when there is no texture yet.
    if (!m_label || m_labelText != text) {
        m_label = m_services->label(text, m_label, size, true);
        m_labelText = text;
    }
    if (!m_label) return;
    glm::vec3 at = GetControllerTipPosition(controller);
    if (context && context->world) {
        const glm::mat4 frame = context->world->TransformMatrix(controller.GetPoseMatrix());
        at += 0.075f * glm::vec3(frame[1]) + 0.01f * glm::vec3(frame[2]);
    }
    renderer->SetBillboardTexture(m_label, size, size / 2);
    renderer->AddVertex(at, 0.00025f, glm::ivec4(0, 0, 0, 255));
    renderer->EndBillboards();
}
