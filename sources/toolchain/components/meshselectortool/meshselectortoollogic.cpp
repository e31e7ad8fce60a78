/*
 * Runs one hand's mesh selection from laser to label and mask. Each Update casts the controller's
 * ray into the current and attached projects and leaves the mesh it meets in their MeshManager's
 * slot for this hand; a trigger release picks once more and turns that slot into the selection.
 * Selecting also stores a label size and texture in the MeshManager, which later updates draw
 * beside the controller. The radial actions work on the selected mesh, except the reset, which
 * addresses the whole mesh set. CreateMask only starts a conversion; m_maskSaveFrames carries it
 * over later updates until the mask is saved.
 */
#include "toolchain/components/meshselectortool/meshselectortoollogic.h"

#include <algorithm>

#include <glm/mat4x4.hpp>

#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "regions/roimanager/roimanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/itransformation.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "rendering/kzscene/kzraypick.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/meshreviewtool/meshreviewtoollogic.h"
#include "toolchain/components/meshselectortool/meshselection.h"
#include "toolchain/defaulttoolscene.h"
#include "toolchain/pointerray.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchain.h"

namespace {

using RM = RadialMenuComponent;
const glm::ivec4 k_laserColour(232, 156, 56, 255);
const glm::ivec4 k_white(255, 255, 255, 255);

}  // namespace

// A null `services` is replaced by a default object, so m_services can be dereferenced without a
// test. The single hooks inside it may still be empty, which is why they are tested before each
// call.
MeshSelectorToolLogic::MeshSelectorToolLogic(Toolchain* toolchain, std::shared_ptr<const MeshToolServices> services)
    : ToolComponent(toolchain), m_services(services ? std::move(services) : std::make_shared<MeshToolServices>()) {}

MeshSelectorToolLogic::~MeshSelectorToolLogic() = default;

// Without a toolchain the tool counts as the right hand.
bool MeshSelectorToolLogic::IsRight() const { return !m_toolchain || m_toolchain->IsRightHand(); }

VoxelProject* MeshSelectorToolLogic::Current() const {
    return m_services->currentProject ? m_services->currentProject() : nullptr;
}

// With `attached` false this asks the openProject hook, not the currentProject hook that Current()
// uses; picking goes through Current(), selecting and labelling through here.
VoxelProject* MeshSelectorToolLogic::Target(bool attached) const {
    if (attached) return m_services->attachedProject ? m_services->attachedProject() : nullptr;
    return m_services->openProject ? m_services->openProject() : nullptr;
}

void MeshSelectorToolLogic::Init(const pugi::xml_node&) { PrepareRadial(); }

// Called from Init and again from each Update, so a radial menu that appears after Init is still
// filled. The left click callback doubles as the mark that the work is done: once it is set, later
// calls return at once. The callbacks capture `this`, so they must not run after the tool is
// destroyed.
void MeshSelectorToolLogic::PrepareRadial() {
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    if (!radial || radial->HasCallback(RM::k_left, RM::k_click)) return;
    radial->SetLabel(RM::k_center, "Cancel");
    radial->SetIcon(RM::k_left, "Transformation_ResetMesh.pvr");
    radial->SetCallback(RM::k_left, RM::k_click, [this] { ResetMeshes(); });
    radial->SetLabel(RM::k_left, "Reset Meshes");
    radial->SetIcon(RM::k_up, "hide.pvr");
    radial->SetCallback(RM::k_up, RM::k_click, [this] { HideSelection(); });
    radial->SetLabel(RM::k_up, "Hide Selection");
    radial->SetIcon(RM::k_right, "Decorator_ArrowX.pvr");
    radial->SetCallback(RM::k_right, RM::k_click, [this] { ClearSelection(); });
    radial->SetLabel(RM::k_right, "Clear Selection");
    radial->SetIcon(RM::k_down, "mask.pvr");
    radial->SetCallback(RM::k_down, RM::k_click, [this] {
        std::string why;
        if (!CreateMask(why) && m_services->notify) m_services->notify("No mask made: " + why);
    });
    radial->SetLabel(RM::k_down, "Create Mask");
}

void MeshSelectorToolLogic::Update(float) {
    PrepareRadial();
    VoxelProject* current = Current();
    ROIManager* roi = current ? current->GetROIManager() : nullptr;
    const bool converting = roi && roi->GetHasRunningTasks();
    if (DefaultToolScene* scene = GetScene()) scene->SetIndicatorVisible(converting);
    // The update that finds the conversion ended sets 2 and counts down to 1 at once; the next
    // update reaches 0, saves and goes back to -1. The save thus comes one update after the end
    // was noticed.
    if (m_maskSaveFrames == 0 && !converting) m_maskSaveFrames = 2;
    if (m_maskSaveFrames > 0 && --m_maskSaveFrames == 0) {
        m_maskSaveFrames = -1;
        if (roi) roi->SaveRoiMask(true);
    }
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    // The return stands below the countdown, so a pending mask save goes on even while there is no
    // controller.
    if (!current || !controller) return;
    PickHandMeshes(*controller, true);
    if (current->GetMeshManager() && current->GetMeshManager()->GetSelectedMesh())
        DrawSelectionLabel(false);
    VoxelProject* attached = Target(true);
    if (attached && attached->GetMeshManager() && attached->GetMeshManager()->GetSelectedMesh())
        DrawSelectionLabel(true);
}

// Fills the hand slots that SelectHandMesh reads. `draw` is true for the per-frame pass and false
// for the extra pick at a trigger release, which would otherwise draw the laser a second time.
void MeshSelectorToolLogic::PickHandMeshes(const KZ::VR::IController& controller, bool draw) {
    const KZ::VRWorldTransform* world = m_services->world;
    // A world transform supplied by the services takes precedence over the one in the toolchain's
    // context.
    if (!world && m_toolchain && m_toolchain->GetContext()) world = m_toolchain->GetContext()->world;
    const PointerRay ray = GetPointerRay(controller, world);
    if (m_services->pointsAtOpenMenu && m_toolchain && m_services->pointsAtOpenMenu(m_toolchain->m_controller)) return;
    VoxelProject* current = Current();
    VoxelProject* attached = m_services->attachedProject ? m_services->attachedProject() : nullptr;
    // An attached project equal to the current one becomes null and is skipped, so no project is
    // picked and drawn twice.
    for (VoxelProject* project : {current, attached == current ? nullptr : attached}) {
        const std::shared_ptr<MeshSet> set = project ? project->GetMeshSetPtr() : nullptr;
        MeshManager* meshes = project ? project->GetMeshManager() : nullptr;
        if (!set || !meshes) continue;
        const MeshPickResult pick = set->PickMesh(ray.origin, ray.direction);
        // Each project gets its own beam, ending at its own hit: a mesh at distance 3 stops it at
        // 3, and a hit farther than 100 is cut at k_laserLength.
        if (draw && m_services->geometry)
            DrawLaser(*m_services->geometry, m_services->lines, ray, std::min(pick.distance, k_laserLength), 0.002f,
                      k_laserColour);
        meshes->SetHandMesh(pick.mesh, IsRight());
    }
}

// Returns true only for a trigger release that was used for selecting. The haptic pulse comes
// before the button test, so releasing any button gives it as long as there is a current project.
bool MeshSelectorToolLogic::OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    if (!Current()) return false;
    if (auto* hand = dynamic_cast<KZ::VR::IHandController*>(controller.get())) hand->TriggerHapticPulse(1.0f, 0);
    if (button != KZ::VR::ButtonTrigger) return false;
    // A release on the open menu (a slider let go) is the menu's: the selection stays.
    if (m_services->pointsAtOpenMenu && m_services->pointsAtOpenMenu(controller)) return false;
    // The projects empty their hand slots once a frame: the mesh under the laser now is taken.
    if (controller) PickHandMeshes(*controller, false);
    SelectHandMesh(false);
    if (Target(true)) SelectHandMesh(true);
    return true;
}

// Acts on the hand slot, so PickHandMeshes has to run first. Clearing leaves the old label size
// and texture in the manager; Update draws the label only while a mesh is selected, so they do not
// show.
void MeshSelectorToolLogic::SelectHandMesh(bool attached) {
    VoxelProject* project = Target(attached);
    MeshManager* meshes = project ? project->GetMeshManager() : nullptr;
    if (!meshes) return;
    const MeshManager::MeshPtr hand = meshes->GetHandMesh(IsRight());
    if (!hand || hand == meshes->GetSelectedMesh()) {
        meshes->SetHighlightedMesh(nullptr);
        return;
    }
    meshes->SetHighlightedMesh(hand);
    const std::string text = MeshSelection::LabelText(hand->GetName(), meshes->GetMeshSpecificTags(hand));
    m_lastLabelText = text;
    // The same padded size goes to the texture and to the manager, which keeps the drawn plane in
    // the texture's proportions. A text measured as 300 x 40 gives 350 x 90; with no measure hook
    // only the margin is left, 50 x 50.
    const glm::ivec2 size = MeshSelection::LabelSize(m_services->measure ? m_services->measure(text, "Large") : glm::ivec2(0));
    meshes->SetMeshLabelSize(size);
    meshes->SetMeshLabelTexture(m_services->label ? m_services->label(text, glm::vec4(255.0f), glm::vec4(0.005f), "Large", size)
                                                  : nullptr);
    Print(LogInfo, "Mesh selected: %s (label %d x %d)", hand->GetName().c_str(), size.x, size.y);
}

// Lays the label in the plane of the controller's x and z axes, lifted slightly along y. It relies
// on the size and texture that SelectHandMesh stored, and does nothing without a manager, geometry
// renderer or controller.
void MeshSelectorToolLogic::DrawSelectionLabel(bool attached) {
    VoxelProject* project = Target(attached);
    MeshManager* meshes = project ? project->GetMeshManager() : nullptr;
    GeometryRenderer* geometry = m_services->geometry;
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    if (!meshes || !geometry || !controller) return;
    const KZ::VRWorldTransform* world = m_services->world;
    if (!world && m_toolchain->GetContext()) world = m_toolchain->GetContext()->world;
    const glm::mat4 pose = controller->GetPoseMatrix();
    const glm::mat4 w = world ? world->TransformMatrix(pose) : pose;
    const glm::vec3 p = world ? world->TransformPoint(controller->GetPosition()) : controller->GetPosition();
    const glm::vec3 x(w[0]), y(w[1]), z(w[2]);
    const glm::ivec2 size = meshes->GetMeshLabelSize();
    const float width = float(size.x), height = float(size.y);
    // Half the label's width is added to the offset, so its near edge stays 0.075 from the hand
    // whatever the text's length: at width 400 the centre lies 0.135 out and the half width is
    // 0.06.
    const glm::vec3 c = p + (0.075f + 0.00015f * width) * x + 0.001f * y + 0.05f * z;
    if (m_services->texture) {
        // One label pixel measures 0.0003 units, so half extents use 0.00015 per pixel. The 10
        // extra pixels let the background stand out by 5 pixels, or 0.0015 units, on each side.
        const glm::vec3 a = 0.00015f * (width + 10.0f) * x, b = 0.00015f * (height + 10.0f) * z;
        geometry->AddVertex(c + a - b, 0.0003f, k_white);
        geometry->AddVertex(c + a + b, 0.0003f, k_white);
        geometry->AddVertex(c - a - b, 0.0003f, k_white);
        geometry->SetBillboardTexture(m_services->texture("citationBackground.pvr"), size + glm::ivec2(10), size / 2);
        geometry->EndTexturedPlanes();
    }
    // Submitted after the background, around the same centre. A null texture, as SelectHandMesh
    // stores when there is no label hook, leaves just the background.
    if (const std::shared_ptr<KZ::Texture> label = meshes->GetMeshLabelTexture()) {
        const glm::vec3 a = 0.00015f * width * x, b = 0.00015f * height * z;
        geometry->AddVertex(c - a + b, 0.0003f, k_white);
        geometry->AddVertex(c + a + b, 0.0003f, k_white);
        geometry->AddVertex(c - a - b, 0.0003f, k_white);
        geometry->SetBillboardTexture(label, size, size / 2);
        geometry->EndTexturedPlanes();
    }
}

// Addresses the current project alone; an attached project keeps its hidden meshes.
void MeshSelectorToolLogic::ResetMeshes() {
    VoxelProject* current = Current();
    if (const std::shared_ptr<MeshSet> set = current ? current->GetMeshSetPtr() : nullptr) set->RequestShowAll();
}

void MeshSelectorToolLogic::HideSelection() {
    VoxelProject* current = Current();
    VoxelProject* attached = Target(true);
    for (VoxelProject* project : {current, attached == current ? nullptr : attached}) {
        MeshManager* meshes = project ? project->GetMeshManager() : nullptr;
        if (!meshes || !meshes->GetSelectedMesh()) continue;
        // The mesh is hidden before the highlight is cleared, because it is reached through
        // GetSelectedMesh, which clearing the selection would empty.
        meshes->GetSelectedMesh()->SetVisible(false);
        meshes->SetHighlightedMesh(nullptr);
    }
}

void MeshSelectorToolLogic::ClearSelection() {
    VoxelProject* current = Current();
    VoxelProject* attached = Target(true);
    for (VoxelProject* project : {current, attached == current ? nullptr : attached}) {
        MeshManager* meshes = project ? project->GetMeshManager() : nullptr;
        if (meshes && meshes->GetSelectedMesh()) meshes->SetHighlightedMesh(nullptr);
    }
}

// Checks what the conversion needs, one condition at a time, and puts the first one that fails
// into `why`. On success `why` is empty and the conversion has been requested, not finished.
// Either outcome is kept in m_lastMaskNote and logged.
bool MeshSelectorToolLogic::CreateMask(std::string& why) {
    VoxelProject* project = Current();
    MeshManager* meshes = project ? project->GetMeshManager() : nullptr;
    const MeshManager::MeshPtr selected = meshes ? meshes->GetSelectedMesh() : nullptr;
    bool asked = false;
    if (!selected) {
        why = "no mesh is selected";
    } else {
        // `project` needs no test here: a selected mesh can only have come from a project that
        // exists.
        const std::shared_ptr<MeshSet> set = project->GetMeshSetPtr();
        // Locking the weak handle keeps the renderer alive for the rest of this block, including
        // the call that hands it on.
        const std::shared_ptr<DenseVoxelRenderer> renderer = project->GetDVR().lock();
        ROIManager* roi = project->GetROIManager();
        const ITransformation* transformation = project->GetTransformation();
        if (!set || !roi || !transformation) {
            why = "the project has no mesh set, regions or placement";
        } else if (!renderer) {
            why = "the volume renderer is gone";
        } else if (!selected->GetPickStructure()) {
            why = "the mesh has no pick structure";
        } else {
            const std::map<std::string, aabbf> boxes = set->GetMeshBoundingBoxes();
            const auto found = boxes.find(selected->GetName());
            const aabbf box = found == boxes.end() ? aabbf{} : found->second;
            MeshSelection::MaskPlacement placement;
            // The set's local matrix acts on the mesh box first, then its transform; the order of
            // the product matters. PlaceMask fills `why` itself when it refuses.
            if (MeshSelection::PlaceMask(box, transformation->GetBounds(), set->GetTransform() * set->GetLocalMatrix(),
                                         renderer->GetVolumeSize(), placement, why)) {
                // The pick structure lives with the mesh; the worker holds the mesh while it reads it.
                std::shared_ptr<const KZ::RayPick> picker(selected, selected->GetPickStructure());
                roi->MeshToMask(placement.box, transformation->GetBounds(), placement.voxelToMesh, renderer, picker);
                asked = true;
                // Arms the countdown in Update. A further request made during the wait sets it
                // back to 0, so the wait starts over.
                m_maskSaveFrames = 0;
                why.clear();
            }
        }
    }
    m_lastMaskNote = asked ? "mask of " + selected->GetName() + " requested" : why;
    Print(asked ? LogInfo : LogWarning, "Create Mask: %s", m_lastMaskNote.c_str());
    return asked;
}

// The condition is shared with MeshReviewToolLogic, so changing it there also changes when this
// tool is disabled.
bool MeshSelectorToolLogic::IsDisabled() const { return MeshReviewToolLogic::HasNoMeshWork(Current()); }
