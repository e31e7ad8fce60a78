/*
 * Turns trigger and pad input plus the controller's pose into slice requests on the project's
 * grabber. A trigger press only sets a flag; Update then calls Grab each frame while there is a
 * source, and the release calls it once more. Grab takes the controller's position and pose to the
 * scene, SliceAt takes them on into the project's frame, and the result sets both the cut plane
 * and the grabber's slice. Grab leaves the grabber in dial mode, so hand motion moves the slice
 * only after a pad release has switched the mode.
 */
#include "toolchain/components/dvidslicetool/dvidslicetoollogic.h"

#include <algorithm>
#include <cmath>

#include "configsettings/configsettings.h"
#include "volume/dvidgrabber/dvidgrabber.h"
#include "volume/octreedriver/itransformation.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "toolchain/toolchain.h"

namespace {

constexpr int k_oculus = 2;

glm::vec3 Normalised(const glm::vec3& v) {
    // A zero vector stays zero here, where a plain division would give components that are no
    // number.
    const float length = glm::length(v);
    return length > 0.0f ? v / length : glm::vec3(0.0f);
}

}  // namespace

DVIDSliceToolLogic::DVIDSliceToolLogic(Toolchain* toolchain, DVIDSliceToolServices services)
    : ToolComponent(toolchain), m_services(std::move(services)) {}

DVIDGrabber* DVIDSliceToolLogic::Grabber() const { return m_services.grabber ? m_services.grabber() : nullptr; }

// With no project open the tool counts as enabled; it is an open project without a grabber or
// source that disables it.
bool DVIDSliceToolLogic::IsDisabled() const {
    if (!ProjectOpen()) return false;
    const DVIDGrabber* grabber = Grabber();
    return !grabber || !grabber->HasSource();
}

int DVIDSliceToolLogic::SliceSize() const {
    // Without a toolchain the right hand's settings are used, here and in SliceDistance.
    const bool right = !m_toolchain || m_toolchain->IsRightHand();
    // The image is allocated before the fetch: a stored size is held to what the grabber takes.
    return std::clamp(Settings().GetIntVariable(right ? "sliceSizeR" : "sliceSizeL"), 1, DVIDGrabber::k_maxSliceSide);
}

int DVIDSliceToolLogic::SliceDistance() const {
    const bool right = !m_toolchain || m_toolchain->IsRightHand();
    return Settings().GetIntVariable(right ? "sliceDistR" : "sliceDistL");
}

bool DVIDSliceToolLogic::OnButtonPress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    if (button == KZ::VR::ButtonTrigger) {
        m_grabbing = true;
        return true;
    }
    if (button == KZ::VR::ButtonPad) {
        m_padHeld = true;
        m_holdTimer = 0.0f;
        return true;
    }
    return false;
}

bool DVIDSliceToolLogic::OnButtonUnpress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    if (button == KZ::VR::ButtonTrigger) {
        // The flag falls before the project test, so a release after the project has closed still
        // ends the grabbing.
        m_grabbing = false;
        if (!ProjectOpen()) return false;
        Grab();
        return true;
    }
    if (button == KZ::VR::ButtonPad) {
        m_padHeld = false;
        if (ProjectOpen())
            if (DVIDGrabber* grabber = Grabber()) grabber->SetDialMode(!grabber->IsDialMode());
        // The release also reaches the components after this one.
        return false;
    }
    return false;
}

DVIDSliceParams DVIDSliceToolLogic::SliceAt(const glm::vec3& tip, const glm::mat4& pose, const ITransformation& t,
                                            int size) {
    // Keeping the 3x3 part drops the translation, which must not act on directions; the scale it
    // may carry is taken out by normalising.
    const glm::mat3 R(t.GetInverseWorldMatrix());
    DVIDSliceParams slice;
    slice.xStep = Normalised(R * -glm::vec3(pose[0]));
    slice.yStep = Normalised(R * -glm::vec3(pose[2]));
    // The slice is drawn in the project's local frame: the tip and pointing direction go there.
    slice.centre = t.WorldToLocal(tip);
    slice.normal = Normalised(R * glm::vec3(pose[1]));
    slice.width = size;
    slice.height = size;
    return slice;
}

glm::vec4 DVIDSliceToolLogic::CutPlaneBeside(const DVIDSliceParams& slice, int distance, const ITransformation& t) {
    // The distance is in scene units and the centre in project units, hence the division by the
    // scale. With distance 50, scale 2, centre at the origin and normal (0, 0, 1), k is 0.25, q is
    // (0, 0, 0.25) and the plane is (0, 0, -1, 0.25), which is positive on the slice's side.
    const float k = 0.01f * float(distance) / t.GetScaleX();
    const glm::vec3 m = -slice.normal;
    const glm::vec3 q = slice.centre + slice.normal * k;
    return glm::vec4(m, -glm::dot(m, q));
}

void DVIDSliceToolLogic::Grab() {
    DVIDGrabber* grabber = Grabber();
    ITransformation* t = m_services.transformation ? m_services.transformation() : nullptr;
    const KZ::VR::IControllerPtr& controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    if (!grabber || !t || !controller) return;
    const ToolContext* context = m_toolchain->GetContext();
    const KZ::VRWorldTransform* world = context ? context->world : nullptr;
    glm::vec3 offset(0.0f);
    if (m_services.vrState && m_services.vrState() == k_oculus)
        offset = glm::vec3(controller->GetPoseMatrix() * glm::vec4(0.0f, 0.0f, -0.07f, 1.0f));
    const glm::vec3 local = controller->GetPosition() + offset;
    const glm::vec3 tip = world ? world->TransformPoint(local) : local;
    const glm::mat4 pose = world ? world->TransformMatrix(controller->GetPoseMatrix()) : controller->GetPoseMatrix();
    const DVIDSliceParams slice = SliceAt(tip, pose, *t, SliceSize());
    if (m_services.setCutPlane) m_services.setCutPlane(CutPlaneBeside(slice, SliceDistance(), *t));
    grabber->SetSlice(slice);
    // Dial mode also keeps Update from pushing the fresh slice along with the hand that cut it.
    grabber->SetDialMode(true);
    grabber->SetSliceVisible(true);
}

void DVIDSliceToolLogic::Update(float dt) {
    if (!ProjectOpen()) return;
    DVIDGrabber* grabber = Grabber();
    if (!grabber) return;
    const KZ::VR::IControllerPtr& controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    if (m_padHeld && grabber->IsSliceVisible()) {
        if (std::isfinite(dt) && dt > 0.0f) m_holdTimer += dt;
        if (m_holdTimer > k_hideSeconds) {
            // Once hidden, the slice fails the test above, so a continued hold neither counts on
            // nor pulses again unless a grab shows the slice.
            m_holdTimer = 0.0f;
            if (auto* hand = dynamic_cast<KZ::VR::IHandController*>(controller.get())) hand->TriggerHapticPulse(0.5f, 0);
            grabber->SetSliceVisible(false);
        }
    }
    if (!controller) return;
    if (grabber->HasSource()) {
        const glm::vec3 tip = GetControllerTipInProject(*controller);
        if (!grabber->IsDialMode()) {
            // Only motion along the normal counts; sideways motion adds nothing. The cast drops
            // the fraction toward zero, so 2.7 gives 2 and -2.7 gives -2, and the bound keeps it
            // within an int's range.
            const float along = glm::dot(tip - m_lastTip, grabber->GetSliceNormal());
            // Whole units only; a motion that is no number moves nothing.
            const int steps = std::isfinite(along) && std::fabs(along) < 1e6f ? int(along) : 0;
            grabber->MoveSlice(steps);
        }
        // Stored in dial mode too, so a switch to hand motion starts from the current tip and not
        // from where the hand was long before.
        m_lastTip = tip;
        if (m_grabbing) Grab();
    } else if (m_services.showHint) {
        // The zero in the fourth component makes the pose turn the 0.01 offset without adding its
        // translation, which the tip position already holds.
        const glm::vec3 local = controller->GetTipPosition() + glm::vec3(controller->GetPoseMatrix() * glm::vec4(0.0f, 0.01f, 0.0f, 0.0f));
        const ToolContext* context = m_toolchain->GetContext();
        m_services.showHint(context && context->world ? context->world->TransformPoint(local) : local);
        ++m_hintFrames;
    }
}
