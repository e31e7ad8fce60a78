/*
 * Turns controller input into review markers, grades and visual cues for the mesh under review. A
 * trigger press begins a stroke, Update offers it a point on each frame while it is drawn, and the
 * release ends it; the colour comes from the tool's scene component. In laser mode Update
 * refreshes the hit point first, because the stroke, the cursors and the release all read it, and
 * a zero hit stands for no hit. Strokes, grades and undo go through Reviewing, which refuses them
 * outside review mode.
 */
#include "toolchain/components/meshreviewtool/meshreviewtoollogic.h"

#include <algorithm>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshreviewpointmanager.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "volume/octreedriver/itransformation.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/linerunsync.h"
#include "kzframework/kzeventmanager.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "menustates/menuevent.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/buttonstates.h"
#include "toolchain/components/meshreviewtool/meshreviewtoolscene.h"
#include "toolchain/drawcrosshair.h"
#include "toolchain/movementcomponent.h"
#include "toolchain/pointerray.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchain.h"

namespace {

using RM = RadialMenuComponent;

// The w of 1 lets the matrix's translation act on the point. Directions must not go through here;
// UpdateLaser transforms its direction with a w of 0.
glm::vec3 Apply(const glm::mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

}  // namespace

// Null services are replaced by a default MeshToolServices, so the methods test its single entries
// but not m_services itself.
MeshReviewToolLogic::MeshReviewToolLogic(Toolchain* toolchain, std::shared_ptr<const MeshToolServices> services)
    : ToolComponent(toolchain), m_services(services ? std::move(services) : std::make_shared<MeshToolServices>()) {}

MeshReviewToolLogic::~MeshReviewToolLogic() = default;

VoxelProject* MeshReviewToolLogic::Current() const {
    return m_services->currentProject ? m_services->currentProject() : nullptr;
}

// The set is handed out as a raw pointer from a local shared_ptr, so callers use it within the
// call and do not store it. On false the outputs must not be used: the set may be filled in
// although the markers are null.
bool MeshReviewToolLogic::Reviewing(MeshSet*& set, MeshReviewPointManager*& points) const {
    VoxelProject* project = Current();
    const std::shared_ptr<MeshSet> meshes = project ? project->GetMeshSetPtr() : nullptr;
    if (!meshes || !meshes->IsInReviewMode()) return false;
    set = meshes.get();
    points = project->GetMeshReviewPointManager();
    return points != nullptr;
}

// Without a MeshReviewToolScene on the tool the colour falls back to index 0, so painting and the
// preview still work.
int MeshReviewToolLogic::Colour() const {
    const auto* scene = dynamic_cast<const MeshReviewToolScene*>(GetScene());
    return scene ? scene->GetColorIndex() : 0;
}

void MeshReviewToolLogic::Init(const pugi::xml_node&) {
    m_laserMode = false;
    PrepareRadial();
}

// Runs from Init and again on every Update, so a radial menu that was not there at Init is filled
// on a later frame. The click callback on the right slot marks the menu as done, which keeps the
// repeated calls from setting it up again. The callbacks capture this component and must not run
// after it is gone.
void MeshReviewToolLogic::PrepareRadial() {
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    if (!radial || radial->HasCallback(RM::k_right, RM::k_click)) return;
    radial->SetLabel(RM::k_center, "Cancel");
    radial->SetIcon(RM::k_right, "checkMark.pvr");
    radial->SetCallback(RM::k_right, RM::k_click, [this] { Grade(SurfaceMesh::Good); });
    radial->SetLabel(RM::k_right, "Good");
    radial->SetIcon(RM::k_left, "x.pvr");
    radial->SetCallback(RM::k_left, RM::k_click, [this] { Grade(SurfaceMesh::Bad); });
    radial->SetLabel(RM::k_left, "Bad");
    radial->SetIcon(RM::k_up, "skip.pvr");
    radial->SetCallback(RM::k_up, RM::k_click, [this] { Skip(); });
    radial->SetLabel(RM::k_up, "Skip");
    radial->SetIcon(RM::k_down, "Transformation_ResetMesh.pvr");
    radial->SetCallback(RM::k_down, RM::k_click, [this] { Undo(); });
    radial->SetLabel(RM::k_down, "Undo");
}

void MeshReviewToolLogic::Grade(int grade) { MoveOn(grade); }

void MeshReviewToolLogic::Skip() { MoveOn(-1); }

void MeshReviewToolLogic::MoveOn(int grade) {
    MeshSet* set = nullptr;
    MeshReviewPointManager* points = nullptr;
    if (!Reviewing(set, points)) return;
    // The grade has to be set before the set moves on: SetReviewGrade takes no mesh, so afterwards
    // it would concern the next one. Skip passes -1 and leaves the grade alone.
    if (grade >= 0) set->SetReviewGrade(grade);
    set->NextReviewMesh();
    SendReviewUpdate();
    points->SetDirty(true);
}

// Takes back one group per call. A stroke's markers become a group when MeshReviewStroke::End
// commits them.
void MeshReviewToolLogic::Undo() {
    MeshSet* set = nullptr;
    MeshReviewPointManager* points = nullptr;
    if (!Reviewing(set, points)) return;
    points->UndoLastGroup(set->GetReviewMesh(), set);
}

void MeshReviewToolLogic::SendReviewUpdate() {
    KZ::EventManager* events = m_services->events ? m_services->events() : nullptr;
    if (!events) return;
    MenuEvent event;
    event.action = "meshReview_update";
    event.inProgress = true;
    events->SendEvent(event, MenuMask::k_toolbar | MenuMask::k_toolMenu);
}

// The stroke begins with the eraser colour too. Place then adds nothing, but IsDrawing stays true
// until the release, which is when the eraser acts.
bool MeshReviewToolLogic::OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    MeshSet* set = nullptr;
    MeshReviewPointManager* points = nullptr;
    if (!controller || !Reviewing(set, points) || button != KZ::VR::ButtonTrigger) return false;
    m_stroke.Begin(GetControllerTipInProject(*controller));
    return true;
}

bool MeshReviewToolLogic::OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    MeshSet* set = nullptr;
    MeshReviewPointManager* points = nullptr;
    if (!controller || !Reviewing(set, points) || button != KZ::VR::ButtonTrigger) return false;
    const MeshSet::MeshPtr mesh = set->GetReviewMesh();
    const glm::mat4 w = set->GetWorldMatrix();
    glm::vec3 tip = GetControllerTipPosition(*controller);
    glm::vec3 p = Apply(glm::inverse(w), tip);
    // The laser hit is already in mesh-set coordinates, so here the scene point is derived from
    // it, the reverse of what is done for the tip above.
    if (m_laserMode) {
        p = m_laserHit;
        tip = Apply(w, p);
    }
    // A zero hit would otherwise count as a real point at the set's origin, and a marker near it
    // could be erased.
    const bool mayErase = !m_laserMode || m_laserHit != glm::vec3(0.0f);
    m_stroke.End(*points, *set, mesh, w, p, tip, Colour(), mayErase);
    return true;
}

bool MeshReviewToolLogic::IsDisabled() const { return HasNoMeshWork(Current()); }

// Without a project or a mesh set the answer is false, so IsDisabled leaves the tool enabled. A
// missing mesh manager counts as idle; a single pending name, listed mesh or busy manager is
// enough for false.
bool MeshReviewToolLogic::HasNoMeshWork(VoxelProject* project) {
    const std::shared_ptr<MeshSet> set = project ? project->GetMeshSetPtr() : nullptr;
    if (!set) return false;
    const MeshManager* meshes = project->GetMeshManager();
    return set->GetPendingMeshNames().empty() && set->GetMeshList().empty() && !(meshes && meshes->IsBusy());
}

void MeshReviewToolLogic::ShowHint(const KZ::VR::IController& controller) {
    GeometryRenderer* geometry = m_services->geometry;
    if (!geometry || !m_services->label) return;
    const std::shared_ptr<KZ::Texture> label =
        m_services->label(k_hint, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), "ScaleBar", glm::ivec2(250, 20));
    if (!label) return;
    geometry->AddVertex(GetControllerTipPosition(controller), 0.0012f, glm::ivec4(255, 0, 0, 255));
    // The last argument is half the label's 250 by 20 pixels.
    geometry->SetBillboardTexture(label, glm::ivec2(250, 20), glm::ivec2(125, 10));
    geometry->EndBillboards();
}

// Refreshes the laser's direction and hit in mesh-set coordinates, while the picking and the
// drawing use the scene ray. The controller must not be null, since it is dereferenced at once.
void MeshReviewToolLogic::UpdateLaser(const KZ::VR::IControllerPtr& controller, const MeshSet& set) {
    const KZ::VRWorldTransform* world = m_services->world;
    if (!world && m_toolchain && m_toolchain->GetContext()) world = m_toolchain->GetContext()->world;
    const PointerRay ray = GetPointerRay(*controller, world);
    const glm::mat4 toSet = glm::inverse(set.GetWorldMatrix());
    const glm::vec3 o = Apply(toSet, ray.origin);
    // The direction is not normalised after the transform: its changed length is what converts the
    // pick distance into mesh-set units below.
    m_laserDirection = glm::vec3(toSet * glm::vec4(ray.direction, 0.0f));
    // Over an open menu the hit is cleared and no beam is drawn, so a held trigger places no
    // marker there and a release erases none.
    if (m_services->pointsAtOpenMenu && m_services->pointsAtOpenMenu(controller)) {
        m_laserHit = glm::vec3(0.0f);
        return;
    }
    const MeshPickResult pick = set.PickMesh(ray.origin, ray.direction);
    // Only the drawn beam is cut at k_laserLength; the hit below uses the full pick distance.
    if (m_services->geometry)
        DrawLaser(*m_services->geometry, m_services->lines, ray, std::min(pick.distance, k_laserLength), 0.002f,
                  glm::ivec4(MeshReviewPointManager::GetColorByGrade(Colour()), 255));
    // For a set scaled by 2, a unit ray direction becomes 0.5 long, so a pick distance of 4 gives
    // an offset of 2 in the set, which is 4 in the scene.
    m_laserHit = pick.mesh ? o + pick.distance * m_laserDirection : glm::vec3(0.0f);
}

// Draws a cross at the tip and a second one on the marker that a release at this moment would
// take. The search and the reach mirror MeshReviewStroke::End, so a change to one must be made in
// the other, or the cursor points at the wrong marker.
void MeshReviewToolLogic::DrawEraserCursor(const KZ::VR::IController& controller, MeshReviewPointManager& points,
                                           const MeshSet& set) {
    if (!m_services->geometry || !m_services->lines) return;
    const glm::mat4 w = set.GetWorldMatrix();
    const glm::vec3 tip = GetControllerTipPosition(controller);
    const glm::ivec4 red(255, 0, 0, 255);
    DrawCrosshair(*m_services->geometry, *m_services->lines, tip, 0.01f, 0.001f, red);
    if (m_laserMode && m_laserHit == glm::vec3(0.0f)) return;
    const glm::vec3 q = m_laserMode ? Apply(w, m_laserHit) : tip;
    // GetNearestPoint wants mesh-set coordinates, while the reach below is compared in the scene,
    // hence the way there and back through the matrix.
    const MeshReviewPointManager::PointMarker nearest = points.GetNearestPoint(Apply(glm::inverse(w), q), &set);
    if (nearest.id < 0) return;
    const glm::vec3 at = Apply(w, nearest.position);
    if (glm::distance(at, q) < MeshReviewStroke::k_eraseReach)
        DrawCrosshair(*m_services->geometry, *m_services->lines, at, 0.01f, 0.001f, red);
}

// Shows a point in the chosen colour and at the markers' own size where the next marker would go:
// at the laser hit, or at the tip. A position of exactly zero draws nothing in either mode.
void MeshReviewToolLogic::DrawColorPreview(const KZ::VR::IController& controller,
                                           const MeshReviewPointManager& points, const MeshSet& set) {
    if (!m_services->geometry) return;
    if (m_laserMode && m_laserHit == glm::vec3(0.0f)) return;
    const glm::vec3 q = m_laserMode ? Apply(set.GetWorldMatrix(), m_laserHit) : GetControllerTipPosition(controller);
    if (q == glm::vec3(0.0f)) return;
    m_services->geometry->AddVertex(q, points.GetPointSize(),
                                    glm::ivec4(MeshReviewPointManager::GetColorByGrade(Colour()), 255));
    if (m_services->sharePoints) m_services->sharePoints();
    m_services->geometry->EndPoints();
}

void MeshReviewToolLogic::Update(float) {
    PrepareRadial();
    VoxelProject* project = Current();
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    if (!project || !controller) return;
    MeshSet* set = nullptr;
    MeshReviewPointManager* points = nullptr;
    if (!Reviewing(set, points)) {
        ShowHint(*controller);
        return;
    }
    const int colour = Colour();
    const MeshSet::MeshPtr mesh = set->GetReviewMesh();
    if (!mesh) return;
    // Cleared on each frame, so that after laser mode is switched off Place gets a zero direction
    // and not the last beam's.
    m_laserDirection = glm::vec3(0.0f);
    if (m_laserMode) UpdateLaser(controller, *set);
    // The trigger paints here: the world stays where it is meanwhile, or the markers would
    // stay under the hand.
    if (m_stroke.IsDrawing() && MovementComponent::IsDragging(m_toolchain)) MovementComponent::EndDrag(m_toolchain);
    const auto* scene = dynamic_cast<const MeshReviewToolScene*>(GetScene());
    // Markers are placed with action 0 only. A tool without the scene component paints as if that
    // action were chosen.
    if (m_stroke.IsDrawing() && (!scene || scene->GetActionIndex() == 0)) {
        const glm::mat4 w = set->GetWorldMatrix();
        const glm::vec3 p = m_laserMode ? m_laserHit : Apply(glm::inverse(w), GetControllerTipPosition(*controller));
        const ITransformation* transformation = project->GetTransformation();
        // Scene units per project unit: the spacing is 0.025 in the scene.
        const float scale = transformation ? transformation->GetAxisScale().x : 1.0f;
        // Place returns true only when a marker was added, so the hand feels one pulse per marker
        // and none on the frames between. Controllers that are no IHandController get no pulse.
        if (m_stroke.Place(*points, mesh, p, m_laserDirection, colour, scale, m_laserMode))
            if (auto* hand = dynamic_cast<KZ::VR::IHandController*>(controller.get())) hand->TriggerHapticPulse(1.0f, 0);
    }
    // The cue is drawn whether or not the trigger is held, so the user sees the target before
    // pressing.
    if (colour == MeshReviewStroke::k_eraser)
        DrawEraserCursor(*controller, *points, *set);
    else
        DrawColorPreview(*controller, *points, *set);
    // A release the menus took is made up from the trigger's state.
    if (m_stroke.IsDrawing() && m_services->vrActive && m_services->vrActive() &&
        !IsButtonPressed(controller, KZ::VR::ButtonTrigger))
        OnButtonUnpress(controller, nullptr, KZ::VR::ButtonTrigger);
}
