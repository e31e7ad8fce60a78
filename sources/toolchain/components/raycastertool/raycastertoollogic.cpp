/*
 * Places a measuring box at the controller and, on a trigger release, has rays cast from it. Each
 * update snaps the box to the volume's voxel steps, applies the radial menu's growing or shrinking
 * and keeps the placed box for a later release or save. Those actions and the reset depend on the
 * client state: k_connected only shares the change, k_recording shares it and acts locally, and
 * other states act locally. A save also copies the current shape, and a reset returns to that
 * copy.
 */
#include "toolchain/components/raycastertool/raycastertoollogic.h"

#include <algorithm>
#include <cmath>

#include "volume/octreedriver/itransformation.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "raycaster/raycaster.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchain.h"

namespace {

constexpr int k_connected = 2;
constexpr int k_recording = 3;

}  // namespace

RayCasterToolLogic::RayCasterToolLogic(Toolchain* toolchain, RayCasterToolServices services)
    : ToolComponent(toolchain), m_services(std::move(services)) {}

void RayCasterToolLogic::Init(const pugi::xml_node&) { PrepareRadial(); }

RadialMenuComponent* RayCasterToolLogic::PrepareRadial() {
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    // A menu already filled is left alone; one that appears after Init or replaces it is filled
    // from Update.
    if (!radial || radial == m_preparedRadial) return radial;
    m_preparedRadial = radial;
    using R = RadialMenuComponent;
    radial->SetLabel(R::k_center, "Cancel");
    // The rays grow or shrink for as long as the pointer rests on the section.
    radial->SetIcon(R::k_up, "Drone_SelfieStickUP.pvr");
    // The two flags exclude each other, and Update moves the distance while one is set.
    radial->SetCallback(R::k_up, R::k_enter, [this] { m_increasing = true, m_decreasing = false; });
    radial->SetCallback(R::k_up, R::k_leave, [this] { m_increasing = m_decreasing = false; });
    radial->SetCallback(R::k_up, R::k_click, [this] { m_increasing = m_decreasing = false; });
    radial->SetLabel(R::k_up, "Increase Max Distance");
    radial->SetIcon(R::k_down, "Drone_SelfieStickDOWN.pvr");
    radial->SetCallback(R::k_down, R::k_enter, [this] { m_decreasing = true, m_increasing = false; });
    radial->SetCallback(R::k_down, R::k_leave, [this] { m_increasing = m_decreasing = false; });
    radial->SetCallback(R::k_down, R::k_click, [this] { m_increasing = m_decreasing = false; });
    radial->SetLabel(R::k_down, "Decrease Max Distance");
    radial->SetIcon(R::k_left, "Cutplane_ResetCut.pvr");
    radial->SetCallback(R::k_left, R::k_click, [this] { ResetRayCaster(); });
    radial->SetLabel(R::k_left, "Reset Ray Caster");
    radial->SetIcon(R::k_right, "roiButton.pvr");
    radial->SetCallback(R::k_right, R::k_click, [this] { SaveActiveSite(); });
    radial->SetLabel(R::k_right, "Save Active Site");
    return radial;
}

void RayCasterToolLogic::SetBoxScale(float value) {
    if (!std::isfinite(value)) return;
    glm::vec3 stack(0.0f), voxel(0.0f);
    double step = 0.0;
    if (!m_services.openVolume || !m_services.openVolume(stack, voxel) || !RayCasterSite::VoxelStep(stack, voxel, step))
        return;
    // The box keeps at least one voxel step: a stack of 250 and a voxel of 1 give a step of 0.004,
    // so 0.015 becomes 0.016 and 0.001 becomes 0.004.
    const float snapped = RayCasterSite::Snap(value, step);
    m_shape.boxScale = snapped;
    m_shape.depth = snapped;
}

void RayCasterToolLogic::Update(float) {
    PrepareRadial();
    // Cleared first, so each early return below leaves a trigger release with nothing to cast.
    m_hasSite = false;
    RayCaster* caster = m_services.rayCaster ? m_services.rayCaster() : nullptr;
    ITransformation* transformation = m_services.transformation ? m_services.transformation() : nullptr;
    if (!caster || !transformation) return;
    // A project whose sizes give no voxel step (or that has no store) has no site to hold.
    glm::vec3 stack(0.0f), voxel(0.0f);
    double step = 0.0;
    if (!m_services.openVolume || !m_services.openVolume(stack, voxel) || !RayCasterSite::VoxelStep(stack, voxel, step))
        return;
    // Snapped again on each update, because the open volume and so its step may have changed, and
    // a reset puts back an older shape.
    SetBoxScale(m_shape.boxScale);
    const KZ::VR::IControllerPtr& controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    // A finished measurement holds the box where it was cast.
    if (caster->IsMeasurementReady() || !controller) return;
    if (m_increasing || m_decreasing) {
        // One step for each call, whatever time has passed.
        m_shape.maxDistance += m_increasing ? k_distanceStep : -k_distanceStep;
        m_shape.maxDistance = std::clamp(m_shape.maxDistance, k_minDistance, k_maxDistance);
    }
    const ToolContext* context = m_toolchain->GetContext();
    const KZ::VRWorldTransform* world = context ? context->world : nullptr;
    // Without a world transform the controller's own pose is taken as the scene's.
    const glm::mat4 pose = world ? world->TransformMatrix(controller->GetPoseMatrix()) : controller->GetPoseMatrix();
    const glm::vec3 position = world ? world->TransformPoint(controller->GetPosition()) : controller->GetPosition();
    const RayCasterSite::Placement placed = RayCasterSite::Place(m_shape, m_lockMode, *transformation, pose, position);
    m_siteBox = placed.box;
    m_frame = placed.frame;
    m_flipped = placed.flipped;
    m_hasSite = true;
    if (!caster->IsExportPending()) caster->DrawPreview(m_siteBox, m_services.lines);
}

bool RayCasterToolLogic::OnButtonUnpress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    if (button != KZ::VR::ButtonTrigger) return false;
    RayCaster* caster = m_services.rayCaster ? m_services.rayCaster() : nullptr;
    const bool controller = m_toolchain && m_toolchain->m_controller;
    // A release counts only when the last Update placed a box and no finished measurement is being
    // held.
    if (!caster || !controller || !m_hasSite || caster->IsMeasurementReady()) return false;
    const int state = ClientState();
    // The saved mark goes down before the new site goes out, and up again afterwards when the
    // preview is skipped.
    if (state == k_connected) {
        // Every user's ray caster, this one included, takes the site from the shared state.
        ShareSaved(false);
        ShareSite(m_siteBox);
        if (caster->GetSkipPreview()) ShareSaved(true);
    } else {
        if (state == k_recording) {
            ShareSaved(false);
            ShareSite(m_siteBox);
        }
        // The site must be in place before the cast is requested.
        caster->SetSiteTransform(m_siteBox);
        caster->SetHasActiveSite(true);
        if (m_services.requestCast) m_services.requestCast();
        caster->SetAreMenusDirty(true, true);
    }
    // With the preview skipped the cast counts as saved, so a later reset returns to this shape;
    // otherwise the copy waits for SaveActiveSite.
    if (caster->GetSkipPreview()) m_saved = m_shape;
    return true;
}

void RayCasterToolLogic::ResetRayCaster() {
    if (RayCaster* caster = m_services.rayCaster ? m_services.rayCaster() : nullptr) {
        const int state = ClientState();
        if (state == k_connected) {
            // A reset is shared as the identity matrix; the local caster is not touched here.
            ShareSite(glm::mat4(1.0f));
        } else {
            if (state == k_recording) ShareSite(glm::mat4(1.0f));
            caster->ResetSite();
            caster->SetAreMenusDirty(true, true);
        }
    }
    if (m_toolchain && m_toolchain->m_controller)
        if (auto* hand = dynamic_cast<KZ::VR::IHandController*>(m_toolchain->m_controller.get()))
            hand->TriggerHapticPulse(2.0f, 0);
    // This runs even without a ray caster, and stops a distance change still under way.
    m_shape = m_saved;
    m_increasing = m_decreasing = false;
}

void RayCasterToolLogic::SaveActiveSite() {
    RayCaster* caster = m_services.rayCaster ? m_services.rayCaster() : nullptr;
    if (!caster || !caster->HasActiveSite()) return;
    const int state = ClientState();
    if (state == k_connected) {
        ShareSaved(true);
    } else {
        if (state == k_recording) ShareSaved(true);
        // Once a measurement is ready Update no longer moves this box, so the statistics do not
        // follow the hand.
        const glm::mat4 box = m_siteBox;
        caster->SaveSite();
        caster->UpdateStatistics(box);
        caster->ResetSite();
        caster->SetAreMenusDirty(true, true);
    }
    m_saved = m_shape;
}
