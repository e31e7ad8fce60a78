/*
 * Runs the split, merge and delete operations as a machine of modes. Trigger releases collect
 * meshes in m_selection and move from picking to cutting, processing or review; Accept then turns
 * the reviewed result into a commit job, while Discard and the mode setters take it back. Update
 * runs each frame: it casts the laser in the pick modes, marks the selected meshes, draws the cut
 * disc and drops a job whose mesh set is no longer the current one. The manager's busy state holds
 * back the steps that start, commit or throw away a result.
 */
#include "toolchain/components/meshcorrectortool/meshcorrectortoollogic.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "panels/confirmationprompt.h"
#include "toolchain/buttonstates.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortooljob.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoolscene.h"
#include "toolchain/defaulttoolscene.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchain.h"

namespace {

using Mode = MeshCorrectorMode;

const glm::ivec3 k_splitLaser(120, 10, 10);
const glm::ivec3 k_mergeLaser(10, 10, 120);
const glm::ivec3 k_deleteLaser(120, 120, 10);
const glm::ivec4 k_discColour(50, 0, 0, 255);

// The modes in which Update casts the laser. In the others m_hoverMesh is not refreshed and no
// laser is drawn.
bool IsPickMode(Mode mode) {
    return mode == Mode::SplitPick || mode == Mode::MergePickFirst || mode == Mode::MergePickSecond ||
           mode == Mode::DeletePick;
}

}  // namespace

// Null services are replaced by an empty set, so m_services can be dereferenced everywhere and
// only its members need a test.
MeshCorrectorToolLogic::MeshCorrectorToolLogic(Toolchain* toolchain,
                                               std::shared_ptr<const MeshCorrectorToolServices> services)
    : ToolComponent(toolchain), m_services(services ? std::move(services) : std::make_shared<MeshCorrectorToolServices>()) {
    if (m_toolchain) m_toolchain->m_labelState = 0;
}

MeshCorrectorToolLogic::~MeshCorrectorToolLogic() = default;

// Asked for anew by each caller and not stored, because the current project can change between two
// calls. An empty target means there is nothing to work on.
MeshCorrectorTarget MeshCorrectorToolLogic::Target() const {
    return m_services->current ? m_services->current() : MeshCorrectorTarget();
}

KZ::VR::IControllerPtr MeshCorrectorToolLogic::Controller() const { return m_toolchain ? m_toolchain->m_controller : nullptr; }

bool MeshCorrectorToolLogic::RightHand() const { return !m_toolchain || m_toolchain->IsRightHand(); }

void MeshCorrectorToolLogic::Init(const pugi::xml_node&) { Relabel(-1, RadialMenuComponent::k_right, RadialMenuComponent::k_left); }

bool MeshCorrectorToolLogic::OnButtonPress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    // The radial menu is made when the tool is first in the hand, and opens on this press
    // after the components: it shows the sectors of now.
    if (button == KZ::VR::ButtonPad) Relabel(m_sectors[0], m_sectors[1], m_sectors[2]);
    return false;
}

// Sectors 2 and 3 always offer the two other modes: the numbers say on which sector each
// switch sits (-1: none, it is the current mode).
void MeshCorrectorToolLogic::Relabel(int splitSector, int mergeSector, int deleteSector) {
    // Stored before the radial menu is looked up: labels asked for while there is no radial menu
    // are kept here and written by the next press of the pad.
    m_sectors = {splitSector, mergeSector, deleteSector};
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    if (!radial) return;
    using R = RadialMenuComponent;
    radial->SetLabel(R::k_center, "Cancel");
    const struct {
        int sector;
        const char* label;
        const char* icon;
        void (MeshCorrectorToolLogic::*action)();
    } entries[] = {{splitSector, "Split Mode", "splitMesh.pvr", &MeshCorrectorToolLogic::SetSplitMode},
                   {mergeSector, "Merge Mode", "mergeMesh.pvr", &MeshCorrectorToolLogic::SetMergeMode},
                   {deleteSector, "Delete Mode", "erase.pvr", &MeshCorrectorToolLogic::SetDeleteMode}};
    for (const auto& entry : entries) {
        // Skips the current mode, whose sector is -1. With Relabel(-1, k_right, k_left) the split
        // entry is passed over, merge goes to the right sector and delete to the left.
        if (entry.sector != R::k_left && entry.sector != R::k_right) continue;
        radial->SetLabel(entry.sector, entry.label);
        radial->SetIcon(entry.sector, entry.icon);
        // Copied out of the entry because the callback outlives this local table.
        const auto action = entry.action;
        radial->SetCallback(entry.sector, R::k_click, [this, action] { (this->*action)(); });
    }
}

// An empty set disables the tool only while the manager is idle. Without a project the tool does
// not count as disabled.
bool MeshCorrectorToolLogic::IsDisabled() const {
    const MeshCorrectorTarget target = Target();
    return target && !target.set->HasMeshes() && !target.manager->IsBusy();
}

// With a target any button's release gives a pulse, but only the trigger goes further. A trigger
// release returns true even when the mode found nothing to do with it.
bool MeshCorrectorToolLogic::OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    const MeshCorrectorTarget target = Target();
    if (!target) return false;
    HapticPulse(controller, 1.0f);
    if (button != KZ::VR::ButtonTrigger) return false;
    const bool busy = target.manager->IsBusy();
    switch (GetMode()) {
        case Mode::SplitPick:
            if (!m_hoverMesh) break;
            m_selection.push_back(m_hoverMesh);
            SetMode(Mode::SplitCut);
            break;
        case Mode::SplitCut:
            // The selected mesh stays in place when the manager is busy, so a later release can
            // try the same cut again.
            if (!busy && !m_selection.empty()) StartSplit(target);
            break;
        case Mode::MergePickFirst:
            if (!m_hoverMesh) break;
            m_selection.push_back(m_hoverMesh);
            SetMode(Mode::MergePickSecond);
            break;
        case Mode::MergePickSecond:
            // The first mesh again, nothing under the laser, or the manager busy: nothing.
            if (busy || !m_hoverMesh || m_selection.empty() || m_hoverMesh->GetName() == m_selection[0]->GetName()) break;
            m_selection.push_back(m_hoverMesh);
            StartMerge(target);
            // A merge that could not start keeps the first pick only.
            if (GetMode() != Mode::Processing) m_selection.resize(1);
            break;
        case Mode::DeletePick:
            if (!m_hoverMesh) break;
            m_selection.push_back(m_hoverMesh);
            // Accept and Discard act by the mode, so it has to be DeleteReview before the question
            // can be answered. The mesh is still in the set; Accept is what removes it.
            SetMode(Mode::DeleteReview);
            ShowConfirmation();
            break;
        default: break;
    }
    return true;
}

// Gives the plane in the hand as a point and a normal. Without a controller it is the plane
// through the origin facing up the y axis.
void MeshCorrectorToolLogic::HandPlane(glm::vec3& point, glm::vec3& normal) const {
    const KZ::VR::IControllerPtr controller = Controller();
    if (!controller) {
        point = glm::vec3(0.0f);
        normal = glm::vec3(0.0f, 1.0f, 0.0f);
        return;
    }
    const ToolContext* context = m_toolchain ? m_toolchain->GetContext() : nullptr;
    // The services' world transform goes before the tool context's; with neither, the controller's
    // own coordinates are used.
    const KZ::VRWorldTransform* world = m_services->world ? m_services->world : context ? context->world : nullptr;
    const glm::mat4 pose = world ? world->TransformMatrix(controller->GetPoseMatrix()) : controller->GetPoseMatrix();
    // The zero as fourth component keeps the pose's translation out of the normal. A scale in the
    // pose stays in, so the length need not be 1.
    normal = glm::vec3(pose * glm::vec4(0.0f, 1.0f, 0.0f, 0.0f));
    // Through the pointer's tip, where the disc is drawn, so that the cut is where it is shown.
    point = world ? world->TransformPoint(controller->GetPointerOrigin()) : controller->GetPointerOrigin();
}

void MeshCorrectorToolLogic::Update(float) {
    const MeshCorrectorTarget target = Target();
    if (!target) {
        m_positivePart.reset();
        m_negativePart.reset();
        return;
    }
    // The project changed under an operation without a reset: its result is dropped.
    if (m_job && m_job->set.lock() != target.set) {
        // Read while the job is still held, since DropJob comes next.
        const Mode back = m_job->leaveTo;
        DropJob();
        ClearSelection();
        SetMode(back);
    }
    const Mode mode = GetMode();
    if (IsPickMode(mode)) UpdateHover(target);
    if (!m_selection.empty()) {
        if (mode == Mode::SplitCut || mode == Mode::SplitReview || mode == Mode::MergePickSecond || mode == Mode::DeleteReview)
            m_selection[0]->SetHighlighted(true);
        if (mode == Mode::MergeReview)
            for (auto it = m_selection.rbegin(); it != m_selection.rend(); ++it) (*it)->SetHighlighted(true);
    }
    if (mode == Mode::SplitCut) DrawCutIndicator();
    // Follows the manager's busy state in every mode, so work that this tool did not start shows
    // as well.
    if (DefaultToolScene* scene = GetScene()) scene->SetIndicatorVisible(target.manager->IsBusy());
}

void MeshCorrectorToolLogic::UpdateHover(const MeshCorrectorTarget& target) {
    const KZ::VR::IControllerPtr controller = Controller();
    if (!controller) return;
    // On an open menu the pointer is the menu's: no laser, and the hand keeps its mesh.
    if (m_services->pointsAtMenu && m_services->pointsAtMenu(controller)) return;
    const ToolContext* context = m_toolchain ? m_toolchain->GetContext() : nullptr;
    const KZ::VRWorldTransform* world = m_services->world ? m_services->world : context ? context->world : nullptr;
    const glm::vec3 origin = world ? world->TransformPoint(controller->GetPointerOrigin()) : controller->GetPointerOrigin();
    const glm::mat4 pointer =
        world ? world->TransformMatrix(controller->GetPointerMatrix()) : controller->GetPointerMatrix();
    // The laser runs along the pointer's negative z axis. Normalizing takes out the scale of the
    // world transform, so that a distance multiplied by this direction gives a point just that far
    // from the origin.
    const glm::vec3 direction = glm::normalize(-glm::vec3(pointer[2]));
    const MeshPickResult hit = target.set->PickMesh(origin, direction);
    if (GeometryRenderer* geometry = m_services->geometry) {
        const Mode mode = GetMode();
        const glm::ivec3 colour =
            mode == Mode::SplitPick ? k_splitLaser : mode == Mode::DeletePick ? k_deleteLaser : k_mergeLaser;
        geometry->AddVertexRGB(origin, k_laserWidth, colour);
        // The laser ends at the hit or at k_longestLaser, whichever is nearer.
        geometry->AddVertexRGB(origin + direction * std::min(hit.distance, k_longestLaser), k_laserWidth, colour);
        geometry->EndLineStrip();
    }
    // A trigger release reads this mesh later, so it picks what the latest cast found.
    m_hoverMesh = hit.mesh;
    target.manager->SetHandMesh(hit.mesh, RightHand());
}

void MeshCorrectorToolLogic::DrawCutIndicator() {
    GeometryRenderer* geometry = m_services->geometry;
    if (!geometry || !Controller()) return;
    glm::vec3 point, up;
    HandPlane(point, up);
    const float length = glm::length(up);
    // HandPlane's normal can carry a scale, which would change the disc's depth; the test avoids a
    // division by zero.
    if (length > 0.0f) up /= length;
    const auto* scene = dynamic_cast<const MeshCorrectorToolScene*>(GetScene());
    // A scene of another type has no cut radius, so the disc falls back to one radius step.
    geometry->AddVertex(point, scene ? scene->GetCutRadius() : MeshCorrectorToolScene::k_radiusStep, k_discColour);
    geometry->AddVertex(point + k_discDepth * up, k_discDepth, k_discColour);
    geometry->EndCylinderStrip();
}

void MeshCorrectorToolLogic::ShowConfirmation() {
    ConfirmationPrompt* prompt = m_services->prompt ? m_services->prompt() : nullptr;
    if (!prompt || !Target()) return;
    // The prompt may keep its callbacks longer than this object lives. The weak pointer expires
    // together with m_alive, and the callbacks then return without touching `this`.
    const std::weak_ptr<bool> alive = m_alive;
    prompt->SetOption1Callback([this, alive] {
        if (alive.lock()) Accept();
    });
    prompt->SetOption2Callback([this, alive] {
        if (alive.lock()) Discard();
    });
    prompt->SetOption1Text("Accept");
    prompt->SetOption2Text("Discard");
    prompt->Show(false);
}

// Takes the highlight off the selected meshes and makes them visible again before letting them go;
// a bare clear would leave them as they were.
void MeshCorrectorToolLogic::ClearSelection() {
    for (const MeshPtr& mesh : m_selection) {
        mesh->SetHighlighted(false);
        mesh->SetVisible(true);
    }
    m_selection.clear();
}

void MeshCorrectorToolLogic::Reset() {
    DropJob();
    SetMode(Mode::SplitPick);
    if (m_toolchain) m_toolchain->m_labelState = 0;
    m_newMeshCounter = 0;
    // A plain clear, not ClearSelection: the meshes' highlight and visibility are left alone.
    m_selection.clear();
    m_positivePart.reset();
    m_negativePart.reset();
    m_hoverMesh.reset();
    Relabel(-1, RadialMenuComponent::k_right, RadialMenuComponent::k_left);
}

// Each caller has found the manager idle before it comes here. The tool's own pointers go first,
// then the set drops its new meshes, the sources get their normal look back and the prompt closes.
void MeshCorrectorToolLogic::DiscardResult(const MeshCorrectorTarget& target) {
    m_positivePart.reset();
    m_negativePart.reset();
    m_mergedMesh.reset();
    target.set->DiscardNewMeshes();
    ClearSelection();
    if (ConfirmationPrompt* prompt = m_services->prompt ? m_services->prompt() : nullptr) prompt->Hide();
}

// Commits the reviewed result in a fixed order: the job takes the new meshes, the old ones leave
// the set, transforms and materials are stored under the new names, and the old records are
// deleted last.
void MeshCorrectorToolLogic::Accept() {
    const MeshCorrectorTarget target = Target();
    if (!target) return;
    // Kept in a local because the mode becomes Processing below, while the later steps still ask
    // which review was accepted.
    const Mode mode = GetMode();
    // An answer that comes after the review was left has no effect.
    if (mode != Mode::SplitReview && mode != Mode::MergeReview && mode != Mode::DeleteReview) return;
    if (target.manager->IsBusy() || m_selection.empty()) {
        // The result is not complete yet: the question stays open.
        ShowConfirmation();
        return;
    }
    // Set before any change is made: in Processing the mode setters return at once and a second
    // Accept stops at the check above.
    SetMode(Mode::Processing);
    MeshSet& set = *target.set;
    MeshManager& manager = *target.manager;
    auto job = std::make_shared<Job>();
    job->name = "commit meshes";
    job->set = target.set;
    job->manager = target.manager;
    job->keepOnDone = true;
    // Holds the old meshes after they leave the set, since their names and textures are still read
    // further down.
    std::vector<MeshPtr> removed;
    if (mode == Mode::SplitReview) {
        job->leaveTo = Mode::SplitPick;
        const MeshPtr source = m_selection.back();
        job->results = {m_positivePart, m_negativePart};
        if (source->HasTexture() || source->HasTexture3D())
            for (const MeshPtr& part : job->results)
                if (part) part->CopyTextureFrom(*source);
        removed = {source};
    } else if (mode == Mode::MergeReview) {
        job->leaveTo = Mode::MergePickFirst;
        job->results = {m_mergedMesh};
        removed = m_selection;
    } else {
        job->leaveTo = Mode::DeletePick;
        removed = {m_selection.front()};
    }
    // The job owns the results from here on, so a later discard cannot reach them through these
    // members.
    m_positivePart.reset();
    m_negativePart.reset();
    m_mergedMesh.reset();
    for (const MeshPtr& mesh : removed) {
        // A mesh can be the new result of an operation and also be replaced here; its new mark is
        // settled with the set before it is removed.
        if (mesh->IsNew()) {
            mesh->SetNew(false);
            set.KeepNewMesh();
        }
        set.RemoveMesh(mesh->GetName());
    }
    // The new meshes are written on the manager's workers; the old ones' records go.
    if (mode != Mode::DeleteReview) manager.QueueMeshSetTask(target.set);
    std::vector<std::string> kept;
    for (const MeshPtr& mesh : job->results)
        if (mesh) {
            kept.push_back(mesh->GetName());
            // An identity transform is not saved.
            if (mesh->GetTransform() != glm::mat4(1.0f)) set.SaveMeshTransform(mesh->GetTransform(), mesh->GetName());
        }
    if (mode == Mode::SplitReview && removed.front()->HasTexture()) {
        // Has to come before the loop below, which deletes the records kept under the source's
        // name. It applies only to a split of a mesh with a 2D texture, and `kept` holds the names
        // of the parts that exist.
        manager.CopyMeshMaterial(removed.front()->GetName(), kept);
        Print(LogInfo, "New materials saved.");
    }
    for (const MeshPtr& mesh : removed) manager.DeleteMeshRecords(mesh->GetName());
    Queue(job, &MeshCorrectorToolLogic::FinishCommit);
}

// Steps back to the first pick of the same operation. A review whose manager is still busy is not
// left: the question is shown again.
void MeshCorrectorToolLogic::Discard() {
    const MeshCorrectorTarget target = Target();
    if (!target) return;
    const bool busy = target.manager->IsBusy();
    switch (GetMode()) {
        case Mode::SplitCut:
            SetMode(Mode::SplitPick);
            ClearSelection();
            break;
        case Mode::SplitReview:
            if (busy) {
                ShowConfirmation();
                break;
            }
            SetMode(Mode::SplitPick);
            DiscardResult(target);
            // The mode is SplitPick by now, so this call reaches the default case and only writes
            // the radial labels. The merge and delete cases below end in the same way.
            SetSplitMode();
            break;
        case Mode::MergePickSecond:
            ClearSelection();
            SetMode(Mode::MergePickFirst);
            break;
        case Mode::MergeReview:
            if (busy) {
                ShowConfirmation();
                break;
            }
            SetMode(Mode::MergePickFirst);
            DiscardResult(target);
            SetMergeMode();
            break;
        case Mode::DeleteReview:
            ClearSelection();
            SetMode(Mode::DeletePick);
            SetDeleteMode();
            break;
        default: break;
    }
}

// Leaves the merge and delete modes for SplitPick. Called in a split mode it keeps the mode and
// the selection and only renews the labels.
void MeshCorrectorToolLogic::SetSplitMode() {
    const MeshCorrectorTarget target = Target();
    if (!target) return;
    switch (GetMode()) {
        case Mode::Processing: return;
        case Mode::MergePickFirst:
        case Mode::DeletePick: SetMode(Mode::SplitPick); break;
        case Mode::MergePickSecond:
        case Mode::DeleteReview:
            ClearSelection();
            SetMode(Mode::SplitPick);
            break;
        case Mode::MergeReview:
            // Returns before Relabel, so the radial menu goes on offering the switches that fit
            // the unchanged mode.
            if (target.manager->IsBusy()) return;
            SetMode(Mode::SplitPick);
            DiscardResult(target);
            break;
        default: break;
    }
    Relabel(-1, RadialMenuComponent::k_right, RadialMenuComponent::k_left);
}

// The counterpart for merging: a cut or delete in preparation gives up its selection, and a
// finished split is thrown away once the manager is idle. The merge modes themselves are kept.
void MeshCorrectorToolLogic::SetMergeMode() {
    const MeshCorrectorTarget target = Target();
    if (!target) return;
    switch (GetMode()) {
        case Mode::Processing: return;
        case Mode::SplitPick:
        case Mode::DeletePick: SetMode(Mode::MergePickFirst); break;
        case Mode::SplitCut:
        case Mode::DeleteReview:
            ClearSelection();
            SetMode(Mode::MergePickFirst);
            break;
        case Mode::SplitReview:
            if (target.manager->IsBusy()) return;
            SetMode(Mode::MergePickFirst);
            DiscardResult(target);
            break;
        default: break;
    }
    Relabel(RadialMenuComponent::k_left, -1, RadialMenuComponent::k_right);
}

// Here both reviews have a result to throw away, so both wait for an idle manager. With delete as
// the current mode, split sits on the right sector and merge on the left.
void MeshCorrectorToolLogic::SetDeleteMode() {
    const MeshCorrectorTarget target = Target();
    if (!target) return;
    switch (GetMode()) {
        case Mode::Processing: return;
        case Mode::SplitPick:
        case Mode::MergePickFirst: SetMode(Mode::DeletePick); break;
        case Mode::SplitCut:
        case Mode::MergePickSecond:
            ClearSelection();
            SetMode(Mode::DeletePick);
            break;
        case Mode::SplitReview:
        case Mode::MergeReview:
            if (target.manager->IsBusy()) return;
            SetMode(Mode::DeletePick);
            DiscardResult(target);
            break;
        default: break;
    }
    Relabel(RadialMenuComponent::k_right, RadialMenuComponent::k_left, -1);
}

// Takes back what was begun in the project that is being left. Each operation returns to its own
// first pick, so the user stays in the same kind of mode.
void MeshCorrectorToolLogic::OnProjectSelectionChanged() {
    HapticPulse(Controller(), 1.0f);
    const MeshCorrectorTarget previous = m_services->previous ? m_services->previous() : MeshCorrectorTarget();
    const Mode mode = GetMode();
    if (mode == Mode::Processing) {
        // Never waited for: the operation's result is dropped when its completion comes.
        const Mode back = m_job ? m_job->leaveTo : Mode::SplitPick;
        DropJob();
        ClearSelection();
        SetMode(back);
        return;
    }
    switch (mode) {
        case Mode::SplitCut:
            SetMode(Mode::SplitPick);
            ClearSelection();
            break;
        case Mode::SplitReview:
        case Mode::MergeReview:
            // A review whose old manager is still busy is left as it stands.
            if (previous && previous.manager->IsBusy()) break;
            SetMode(mode == Mode::SplitReview ? Mode::SplitPick : Mode::MergePickFirst);
            m_positivePart.reset();
            m_negativePart.reset();
            // The unaccepted meshes belong to the set of the project being left, so the discard
            // goes to the previous target and not to the current one.
            if (previous) previous.set->DiscardNewMeshes();
            ClearSelection();
            break;
        case Mode::MergePickSecond:
            ClearSelection();
            SetMode(Mode::MergePickFirst);
            break;
        default: break;
    }
}
