/*
 * Moves, turns and scales the open and the attached project, or just their surfaces, with one or
 * two hands, and picks and drags the point pairs for aligning them. A button press decides what
 * the hand holds, stores start matrices in the state both hands share and takes reference poses;
 * Update then derives new matrices from these and applies them. Results are computed from the
 * start instead of being accumulated. The two-hand references must therefore be taken after the
 * starts, whose inverses they use.
 */
#include "toolchain/components/transformtool/transformtoollogic.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "configsettings/configsettings.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "volume/octreedriver/itransformation.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "toolchain/buttonstates.h"
#include "toolchain/components/transformtool/transformmath.h"
#include "toolchain/components/transformtool/transformtoolmenuhandler.h"
#include "toolchain/defaulttoolscene.h"
#include "toolchain/drawcrosshair.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchain.h"

namespace {

constexpr float k_pointSize = 0.0035f;

class Unshared : public LineRunSync {
public:
    void EndLines() override {}
};

// The grab state is a pair of bits: 1 stands for the open project, 2 for the attached one. State 3
// answers true for both and 0 for neither, so callers can loop over {false, true} and skip what is
// not held.
bool Holds(int state, bool attached) { return (state & (attached ? 2 : 1)) != 0; }

}  // namespace

bool TransformToolLogic::Right() const { return m_toolchain ? m_toolchain->IsRightHand() : true; }

RadialMenuComponent* TransformToolLogic::Radial() const { return m_toolchain ? m_toolchain->GetRadialMenu() : nullptr; }

KZ::VR::IControllerPtr TransformToolLogic::OtherController() const {
    const DefaultToolDevices* devices = GetDevices();
    if (!devices || !m_toolchain) return nullptr;
    const KZ::VR::IControllerPtr primary = devices->GetPrimaryController();
    return primary == m_toolchain->m_controller ? devices->GetSecondaryController() : primary;
}

// Finds the same tool on the other hand's toolchain, through which the hands read and change each
// other's grab. Null when that hand has no toolchain, shares this one or carries another kind of
// tool; callers then work one-handed.
TransformToolLogic* TransformToolLogic::OtherTool(const KZ::VR::IControllerPtr& other) const {
    if (!other || !m_services->toolchainFor) return nullptr;
    Toolchain* chain = m_services->toolchainFor(other);
    if (!chain || chain == m_toolchain) return nullptr;
    return dynamic_cast<TransformToolLogic*>(chain->GetComponent<TransformationTool>());
}

glm::vec3 TransformToolLogic::WorldTip(const KZ::VR::IController& controller) const {
    return GetControllerTipPosition(controller);
}

// Gives the controller's pose in placement space when the whole project moves, in the volume's
// local space when only surfaces do, and in world space without a project. Reference and current
// pose must both come from here, since UpdateHeldMatrices multiplies one by the inverse of the
// other.
glm::mat4 TransformToolLogic::FrameIn(const TransformProject& project, const KZ::VR::IController& controller) const {
    const ToolContext* context = m_toolchain ? m_toolchain->GetContext() : nullptr;
    const KZ::VRWorldTransform* world = context ? context->world : nullptr;
    const glm::vec3 position = world ? world->TransformPoint(controller.GetPosition()) : controller.GetPosition();
    const glm::mat4 orientation = world ? world->TransformMatrix(controller.GetOrientation()) : controller.GetOrientation();
    if (!project) return ControllerFrame(position, glm::mat4(1.0f), orientation);
    const ITransformation& t = *project.transformation;
    if (project.surfacesOnly) return ControllerFrame(t.WorldToLocal(position), t.GetLocalRotationMatrix(), orientation);
    return ControllerFrame(t.WorldToPlacement(position), t.GetPlacementMatrix(), orientation);
}

glm::vec3 TransformToolLogic::PointIn(const TransformProject& project, const glm::vec3& world) const {
    if (!project) return world;
    return project.surfacesOnly ? project.transformation->WorldToLocal(world)
                                : project.transformation->WorldToPlacement(world);
}

// Remembers the hand's pose in both projects' frames; later movement is measured from it. With no
// attached project the second reference copies the first, matching the fallback in
// UpdateHeldMatrices.
void TransformToolLogic::CaptureGrabReference(const KZ::VR::IController& controller) {
    const TransformProject open = m_services->project ? m_services->project(false) : TransformProject();
    const TransformProject attached = m_services->project ? m_services->project(true) : TransformProject();
    m_firstReference = FrameIn(open, controller);
    m_secondReference = attached ? FrameIn(attached, controller) : m_firstReference;
}

// Reads the matrix a grab moves; ApplyTarget must split the result the same way. For a selected
// mesh, a set shifted by 1 and a mesh by 2 along x give a target shifted by 3.
glm::mat4 TransformToolLogic::CurrentTarget(const TransformProject& project) const {
    if (!project.surfacesOnly) return project.transformation->GetModelMatrix();
    if (!project.meshes) return glm::mat4(1.0f);
    if (project.selectedMesh) return project.meshes->GetTransform() * project.selectedMesh->GetTransform();
    return project.meshes->GetTransform();
}

// Takes the present matrix of each project in `state` as the start for later movement, shared by
// both hands. A project not in `state` keeps its former start, so the other hand's grab on it goes
// on undisturbed.
void TransformToolLogic::CaptureStarts(int state) {
    TransformToolShared& shared = *m_services->shared;
    for (bool attached : {false, true}) {
        if (!Holds(state, attached)) continue;
        const TransformProject project = m_services->project(attached);
        if (!project) continue;
        const glm::mat4 start = CurrentTarget(project);
        glm::mat4 inverse = glm::inverse(start);
        // A start without a finite inverse, such as one scaled to zero, gets the identity here,
        // which keeps NaN and infinity out of the two-hand references.
        if (!IsFiniteMatrix(inverse)) inverse = glm::mat4(1.0f);
        (attached ? shared.attachedStart : shared.openStart) = start;
        (attached ? shared.attachedStartInverse : shared.openStartInverse) = inverse;
        (attached ? m_attachedTarget : m_openTarget) = start;
    }
}

// Stores the line between the tips and its midpoint in each project's start frame, for
// ApplyTwoHands to compare with. Call it after CaptureStarts, whose inverses it uses. The
// difference is primary minus secondary; ApplyTwoHands must keep that order or the direction would
// reverse. With a controller missing, the former values remain.
void TransformToolLogic::CaptureTwoHandReferences() {
    const DefaultToolDevices* devices = GetDevices();
    if (!devices || !devices->GetPrimaryController() || !devices->GetSecondaryController()) return;
    TransformToolShared& shared = *m_services->shared;
    const glm::vec3 tipA = WorldTip(*devices->GetPrimaryController());
    const glm::vec3 tipB = WorldTip(*devices->GetSecondaryController());
    for (bool attached : {false, true}) {
        const TransformProject project = m_services->project(attached);
        if (!project) continue;
        const glm::vec3 a = PointIn(project, tipA), b = PointIn(project, tipB);
        // A direction takes only the 3x3 part, a midpoint also the shift: with a start shifted by
        // 1 along x and tips at x = 2 and x = 4, the direction is -2 and the midpoint 3 - 1 = 2.
        const glm::mat4& inverse = attached ? shared.attachedStartInverse : shared.openStartInverse;
        (attached ? shared.attachedDirection : shared.openDirection) = glm::mat3(inverse) * (a - b);
        (attached ? shared.attachedMidpoint : shared.openMidpoint) = glm::vec3(inverse * glm::vec4((a + b) * 0.5f, 1.0f));
    }
}

// Makes the other hand measure from its present pose once the starts have been taken again. With
// an old reference, movement already contained in a new start would be applied a second time.
void TransformToolLogic::Rebase(const KZ::VR::IControllerPtr& other) {
    TransformToolLogic* tool = OtherTool(other);
    if (!tool || !other) return;
    const int o = tool->m_grab, t = m_grab;
    if (o == k_none || o == t || ((t == k_open || t == k_attached) && o == k_both) ||
        ((o == k_open || o == k_attached) && t == k_both))
        tool->CaptureGrabReference(*other);
}

void TransformToolLogic::Init(const pugi::xml_node&) {
    // Sections: 0 rotate, 1 pointer, 2 reset surfaces, 3 surfaces only, 4 cancel.
    m_sectionIcons = {k_icons[5], k_icons[2], k_icons[1], k_icons[3], ""};
    FillRadialMenu();
}

// Writes icons, labels and callbacks from the present flags, so calling it again refreshes them.
// The callbacks capture this tool and must not run after it is destroyed. Section 3's label
// follows from its icon, which ShowSurfacesOnly keeps as the record of the mode.
void TransformToolLogic::FillRadialMenu() {
    RadialMenuComponent* radial = Radial();
    if (!radial) return;
    using R = RadialMenuComponent;
    radial->SetLabel(R::k_center, "Cancel");
    for (int section = 0; section < 4; ++section) radial->SetIcon(section, m_sectionIcons[size_t(section)]);
    radial->SetCallback(2, R::k_click, [this] { ResetSurfaces(); });
    radial->SetLabel(2, "Reset Surfaces");
    radial->SetCallback(3, R::k_click, [this] { ToggleSurfacesOnly(); });
    radial->SetLabel(3, m_sectionIcons[3] == k_icons[4] ? "Transform All Objects" : "Transform Surfaces Only");
    radial->SetCallback(1, R::k_click, [this] { TogglePointer(); });
    radial->SetLabel(1, m_pointer ? "Turn Off Pointer" : "Turn On Pointer");
    radial->SetCallback(0, R::k_click, [this] { ToggleRotation(); });
    radial->SetLabel(0, "Rotate Data");
}

// Chooses what this hand holds and prepares the references for Update. Without an open project
// nothing is grabbed. In point-set mode a trigger press picks a point and a grip press returns
// false, so no grab starts there.
bool TransformToolLogic::OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) {
    const TransformProject open = m_services->project ? m_services->project(false) : TransformProject();
    if (!open || !controller) return false;
    if (button == KZ::VR::ButtonPad) {
        // The radial menu opens on this press after the components: its sections say what a
        // click does now.
        FillRadialMenu();
        return !Settings().GetBoolVariable("enableTeleport");
    }
    const bool grab = button == KZ::VR::ButtonGrip || button == KZ::VR::ButtonTrigger;
    if (!grab) return false;
    if (m_pointSetMode != k_modeOff) {
        if (button != KZ::VR::ButtonTrigger) return false;
        // A press over a drawn point drags it (DrawPointSets); elsewhere it picks a new one.
        if (!m_hover) PickPoint(*controller);
        return true;
    }

    TransformToolShared& shared = *m_services->shared;
    const TransformProject attached = m_services->project(true);
    CaptureGrabReference(*controller);
    const glm::vec3 tip = WorldTip(*controller);
    // What the tip is in: the box of a volume, or a mesh of a set in surfaces-only mode.
    auto inside = [&](bool isAttached, const TransformProject& project) {
        if (!project.surfacesOnly) {
            const aabbf box = project.transformation->GetBounds();
            return IsInsideBox(project.transformation->WorldToLocal(tip), box.min, box.max);
        }
        return m_services->touchesMeshes && m_services->touchesMeshes(isAttached, tip);
    };
    // The order decides. A mesh selected in surfaces-only mode wins without a look at the tip, the
    // open project's before the attached one's. Otherwise the tip decides, and where both projects
    // contain it the open one is taken. With the project lock set, or the tip in neither, the hand
    // holds both.
    if (!attached) {
        m_grab = k_open;
    } else if (open.surfacesOnly && open.selectedMesh) {
        m_grab = k_open;
    } else if (attached.surfacesOnly && attached.selectedMesh) {
        m_grab = k_attached;
    } else if (!shared.projectLock && inside(false, open)) {
        m_grab = k_open;
        shared.openSelected = true;
    } else if (!shared.projectLock && inside(true, attached)) {
        m_grab = k_attached;
        shared.attachedSelected = true;
    } else {
        m_grab = k_both;
    }
    // The starts come first: the other hand is rebased onto them, and the two-hand references need
    // their inverses.
    CaptureStarts(m_grab);
    Rebase(other);
    CaptureTwoHandReferences();
    if (NarrationPlaying() && m_services->pauseNarration) m_services->pauseNarration();
    return true;
}

// Ends this hand's grab. While the other hand still holds something, m_grab is cleared only after
// the hand-over, because Rebase compares it with the other hand's grab.
bool TransformToolLogic::OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) {
    const TransformProject open = m_services->project ? m_services->project(false) : TransformProject();
    if (!open) return false;
    if (m_pointSetMode != k_modeOff) {
        m_hover = false;
        return true;
    }
    if (button != KZ::VR::ButtonGrip && button != KZ::VR::ButtonTrigger) return false;
    TransformToolShared& shared = *m_services->shared;
    TransformToolLogic* otherTool = OtherTool(other);
    const bool otherHolds = otherTool && otherTool->m_grab != k_none;
    // The hand that keeps holding continues from where the data is now: new starts from the
    // current targets, and its reference re-captured.
    if (otherHolds) {
        CaptureStarts(otherTool->m_grab);
        Rebase(other);
        CaptureTwoHandReferences();
    } else {
        shared.openSelected = false;
        shared.attachedSelected = false;
    }
    if (m_grab != k_none) m_firstReference = glm::mat4(1.0f);
    m_grab = k_none;
    if (m_services->recaptureKeyFrame) m_services->recaptureKeyFrame();
    const TransformProject attached = m_services->project(true);
    ShowSelection(open.surfacesOnly || (attached && attached.surfacesOnly), controller);
    return true;
}

// Works out where this hand alone would carry each project, without applying it; Update or
// ApplyTwoHands does that. On false the former targets stay as they were.
bool TransformToolLogic::UpdateHeldMatrices(const KZ::VR::IControllerPtr& controller) {
    if (!controller || m_grab == k_none || !m_services->project) return false;
    const TransformProject open = m_services->project(false);
    if (!open) return false;
    const TransformProject attached = m_services->project(true);
    const ToolContext* context = m_toolchain ? m_toolchain->GetContext() : nullptr;
    const glm::vec3 position = context && context->world ? context->world->TransformPoint(controller->GetPosition())
                                                          : controller->GetPosition();
    // The distance is taken from the place of the last pulse, not summed along the path, so
    // trembling on the spot gives no pulses.
    if (glm::length(position - m_lastPulse) > k_pulseTravel) {
        m_lastPulse = position;
        HapticPulse(controller, 0.5f);
    }
    const TransformToolShared& shared = *m_services->shared;
    const glm::mat4 c1 = FrameIn(open, *controller);
    const glm::mat4 c2 = attached ? FrameIn(attached, *controller) : c1;
    // Takes off the pose at the grab, then puts on the current one. A hand that only moved from x
    // = 1 to x = 1.5 gives a shift of 0.5, applied to the start; an unmoved hand gives the start
    // back.
    m_openTarget = c1 * glm::inverse(m_firstReference) * shared.openStart;
    m_attachedTarget = c2 * glm::inverse(m_secondReference) * shared.attachedStart;
    return true;
}

// Writes a target back to what CurrentTarget read: the model matrix, the whole mesh set or one
// mesh. A matrix holding NaN or infinity is dropped, so the last finite one stays.
void TransformToolLogic::ApplyTarget(bool attached, const TransformProject& project, const glm::mat4& matrix) {
    if (!project || !IsFiniteMatrix(matrix)) return;
    if (!project.surfacesOnly) {
        project.transformation->SetModelMatrix(matrix);
        if (!NarrationPlaying() && m_services->markDirty) m_services->markDirty(attached);
        return;
    }
    if (!project.meshes) return;
    if (!project.selectedMesh) {
        project.meshes->SetTransform(matrix);
        project.meshes->SetTransformDirty(true);
        return;
    }
    // The target includes the set's transform, so that is taken off: a set shifted by 1 and a
    // target by 4 along x leave the mesh 3. This own part is what gets saved and shared under the
    // mesh's name.
    const glm::mat4 own = glm::inverse(project.meshes->GetTransform()) * matrix;
    project.selectedMesh->SetTransform(own);
    project.meshes->SetTransformDirty(true);
    project.meshes->SaveMeshTransform(own, project.selectedMesh->GetName());
    if (m_services->shareMeshTransform) m_services->shareMeshTransform(project.selectedMesh->GetName(), own);
}

// True tells Update not to apply this hand's own target as well; false means that a hand holds
// nothing. With equal grabs both hands' Updates come here, but the matrix is built from the shared
// start, so the second call does not add to the first.
bool TransformToolLogic::ApplyTwoHands(TransformToolLogic& other) {
    const int n = m_grab, m = other.m_grab;
    if (n == k_none || m == k_none) return false;
    const TransformToolShared& shared = *m_services->shared;
    if (n == m) {
        const DefaultToolDevices* devices = GetDevices();
        const KZ::VR::IControllerPtr a = devices ? devices->GetPrimaryController() : nullptr;
        const KZ::VR::IControllerPtr b = devices ? devices->GetSecondaryController() : nullptr;
        // True although nothing is applied: with a controller missing, the data rests instead of
        // following a single hand.
        if (!a || !b) return true;
        const glm::vec3 tipA = WorldTip(*a), tipB = WorldTip(*b);
        // Both hands' references are taken in the same frames, so their distance is the grab
        // distance; the current one is measured in those frames too.
        const bool useSecond = n == k_attached;
        const glm::mat4& mine = useSecond ? m_secondReference : m_firstReference;
        const glm::mat4& theirs = useSecond ? other.m_secondReference : other.m_firstReference;
        const float reference = glm::length(glm::vec3(mine[3]) - glm::vec3(theirs[3]));
        const TransformProject scaleFrame = m_services->project(useSecond);
        const float current = glm::length(glm::vec3(FrameIn(scaleFrame, *a)[3]) - glm::vec3(FrameIn(scaleFrame, *b)[3]));
        // Hands 0.2 apart at the grab and 0.3 apart now give 1.5. Hands at one place at the grab
        // fix no ratio, so the size is left alone.
        const float s = reference > 0.0f && std::isfinite(current / reference) ? current / reference : 1.0f;
        for (bool attached : {false, true}) {
            if (!Holds(n, attached)) continue;
            const TransformProject project = m_services->project(attached);
            if (!project) continue;
            // In state 3 the tips in the open project's frame serve both targets.
            const TransformProject& frame = n == k_both ? m_services->project(false) : project;
            const glm::vec3 pa = PointIn(frame, tipA), pb = PointIn(frame, tipB);
            const glm::mat4& start = attached ? shared.attachedStart : shared.openStart;
            const glm::mat4& inverse = attached ? shared.attachedStartInverse : shared.openStartInverse;
            const glm::vec3 d = glm::mat3(inverse) * (pa - pb);
            const glm::vec3 mid = glm::vec3(inverse * glm::vec4((pa + pb) * 0.5f, 1.0f));
            const glm::vec3& d0 = attached ? shared.attachedDirection : shared.openDirection;
            const glm::vec3& m0 = attached ? shared.attachedMidpoint : shared.openMidpoint;
            ApplyTarget(attached, project, TwoHandMatrix(start, m0, mid, HalfwayTurn(d0, d), s));
        }
        return true;
    }
    if ((n == k_open && m == k_attached) || (n == k_attached && m == k_open)) {
        // Each hand carries its own project.
        const bool attached = n == k_attached;
        // Relies on UpdateHeldMatrices having refreshed the targets earlier in the same Update.
        // The other project is left to the other hand's Update.
        ApplyTarget(attached, m_services->project(attached), attached ? m_attachedTarget : m_openTarget);
        return true;
    }
    // One hand holds both, the other one: the one holding both follows the other's choice.
    if (m != k_both) m_grab = m;
    // Nothing is written in this frame. Once the hand that held both has taken over the other's
    // choice, the grabs are equal and the two-hand branch applies.
    return true;
}

// Shows the selection in one of two ways, by setting: coloured bounding boxes, hidden for surfaces
// and while volumes are aligned, or a highlighted scene. A pressed trigger with nothing selected
// leaves the highlight as it was.
void TransformToolLogic::ShowSelection(bool surfaces, const KZ::VR::IControllerPtr& controller) {
    const TransformToolShared& shared = *m_services->shared;
    if (Settings().GetBoolVariable("showBoundingBox")) {
        if (!m_services->showBoundingBox) return;
        const bool visible = !(surfaces || m_pointSetMode == k_modeVolumes);
        m_services->showBoundingBox(false, visible, shared.openSelected ? k_selectedBox : k_unselectedBox);
        if (m_services->project && m_services->project(true))
            m_services->showBoundingBox(true, visible, shared.attachedSelected ? k_selectedBox : k_unselectedBox);
        return;
    }
    DefaultToolScene* scene = GetScene();
    auto highlight = [&](bool on) {
        if (scene) scene->SetHighlighted(on);
    };
    if (!IsButtonPressed(controller, KZ::VR::ButtonTrigger))
        highlight(false);
    else if (shared.openSelected || shared.attachedSelected)
        highlight(true);
}

// Runs one frame. The hand's own targets are computed first, because ApplyTwoHands needs them when
// each hand carries its own project; they are applied here only if that call did not claim the
// frame. Without an open project just the pointer, the menu and the tip axes go on.
void TransformToolLogic::Update(float dt) {
    DrawPointer();
    if (auto* menu = m_toolchain ? dynamic_cast<TransformToolMenuHandler*>(m_toolchain->GetMenuHandler()) : nullptr)
        menu->Update(dt);
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    const TransformProject open = m_services->project ? m_services->project(false) : TransformProject();
    if (!open) {
        DrawTipAxes();
        if (GetScene()) GetScene()->SetIndicatorVisible(false);
        return;
    }
    const TransformProject attached = m_services->project(true);
    const bool surfaces = open.surfacesOnly || (attached && attached.surfacesOnly);
    if (GetScene()) GetScene()->SetIndicatorVisible(surfaces);

    const bool held = UpdateHeldMatrices(controller);
    const KZ::VR::IControllerPtr other = OtherController();
    TransformToolLogic* otherTool = OtherTool(other);
    const bool done = otherTool && ApplyTwoHands(*otherTool);
    if (held && !done) {
        for (bool isAttached : {false, true})
            if (Holds(m_grab, isAttached))
                ApplyTarget(isAttached, isAttached ? attached : open, isAttached ? m_attachedTarget : m_openTarget);
    }
    if (m_grab != k_none) ShowSelection(surfaces, controller);
    if (m_pointSetMode != k_modeOff && (m_pointSetMode != k_modeVolumes || attached)) DrawPointSets();
    DrawTipAxes();
}

namespace {

// Names kept as strings: the per-frame look-up makes none.
const std::string k_accent = "Accent", k_accentSolid = "AccentSolid", k_accentBright = "AccentBrightSolid";

glm::ivec3 GuiColour(const std::string& name) {
    const glm::vec4 c = KZ::GUILoader::GetInstance().GetColorVariable(name) * 255.0f;
    return {int(c.r), int(c.g), int(c.b)};
}

glm::ivec3 AvatarColour(ConfigSettings& settings) {
    // The unsigned type keeps the shifts free of a sign when the setting is stored as a negative
    // number. 0xFF3366CC gives 51, 102, 204; the top byte is dropped.
    const uint32_t argb = uint32_t(settings.GetIntVariable("avatarColorARGB"));
    return {int((argb >> 16) & 0xff), int((argb >> 8) & 0xff), int(argb & 0xff)};
}

}  // namespace

glm::ivec3 TransformToolLogic::AxesColour() const {
    // Brighter while grabbing; the avatar's colour while others see this hand (a room) or a
    // recording keeps it.
    const int room = m_services->multiplayerState ? m_services->multiplayerState() : 0;
    const int narration = m_services->narrationState ? m_services->narrationState() : 0;
    if (room == 2 || narration == 1) return AvatarColour(Settings());
    return GuiColour(m_grab != k_none ? k_accentBright : k_accentSolid);
}

glm::ivec3 TransformToolLogic::PointerColour() const {
    // In a room (or its recording) the laser takes the user's avatar colour, so that the
    // others see whose it is.
    const int state = m_services->multiplayerState ? m_services->multiplayerState() : 0;
    // States 3 and 4 count here, while the tip axes take the avatar's colour for room state 2
    // only, or for a narration state of 1.
    return state >= 2 && state <= 4 ? AvatarColour(Settings()) : GuiColour(k_accent);
}

void TransformToolLogic::DrawPointer() {
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    const LinePointerComponent* pointer = GetLinePointer();
    if (m_pointer && controller && pointer) pointer->DrawLaser(*controller, 0.5f, 0.002f, PointerColour(), true);
}

void TransformToolLogic::DrawTipAxes() {
    GeometryRenderer* renderer = m_services->geometry;
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    if (!renderer || !controller || m_pointSetMode != k_modeOff) return;
    if (m_services->capturingKeyFrames && m_services->capturingKeyFrames()) return;
    const ToolContext* context = m_toolchain->GetContext();
    const glm::mat4 o = context && context->world ? context->world->TransformMatrix(controller->GetOrientation())
                                                  : controller->GetOrientation();
    const glm::vec3 x(o[0]), y(o[1]), z(o[2]);
    // The controller's x axis, and the other two turned by 45 degrees about it; 0.7071, about 1 /
    // sqrt(2), keeps their length at one. An unturned controller gives (0, -0.7071, -0.7071), (1,
    // 0, 0) and (0, 0.7071, -0.7071).
    const glm::vec3 axes[3] = {-0.7071f * (y + z), x, 0.7071f * (y - z)};
    const glm::vec3 p = WorldTip(*controller);
    const float width = m_grab != k_none ? 0.002f : 0.001f;
    const glm::ivec3 colour = AxesColour();
    for (const glm::vec3& axis : axes) {
        renderer->AddVertexRGB(p - 0.02f * axis, width, colour);
        renderer->AddVertexRGB(p + 0.02f * axis, width, colour);
        renderer->EndLineStrip();
        // Going from width 0 to 0.005 makes a cone whose point lies 0.05 from the tip and whose
        // base meets the line's end at 0.02.
        renderer->AddVertexRGB(p - 0.05f * axis, 0.0f, colour);
        renderer->AddVertexRGB(p - 0.02f * axis, 0.005f, colour);
        renderer->EndCylinderStrip();
        renderer->AddVertexRGB(p + 0.05f * axis, 0.0f, colour);
        renderer->AddVertexRGB(p + 0.02f * axis, 0.005f, colour);
        renderer->EndCylinderStrip();
    }
}

// ---- point-set alignment ---------------------------------------------------------------------

void TransformToolLogic::ResetPointSet() {
    ClearPointSet();
    m_pointSetMode = k_modeOff;
    ShowSurfacesOnly(false);
}

// Stores the tip in the local space of the project it belongs to, so that a picked point moves
// with its volume. Without that project nothing is stored and the same point is still awaited. A
// pick beyond the list's limit is dropped silently.
void TransformToolLogic::PickPoint(const KZ::VR::IController& controller) {
    TransformToolShared& shared = *m_services->shared;
    // Surfaces: both points in the current project; volumes: the first in the attached
    // project, the second in the open one.
    const bool attached = m_pointSetMode == k_modeVolumes && !shared.points.IsAwaitingSecondPoint();
    const TransformProject project = m_services->project(attached);
    if (!project) return;
    shared.points.Pick(project.transformation->WorldToLocal(WorldTip(controller)));
}

// Brings both points of each complete pair into one space before the fit, working on a copy of the
// list. For volumes that is world space as the projects stand now, so moving one between picking
// and computing changes the result.
PointSetAlignment TransformToolLogic::ComputeAlignment(const glm::mat4& meshSetTransform, bool surfaces) {
    std::vector<PointPair> pairs = m_services->shared->points.CompletePairs();
    if (surfaces) {
        const glm::mat4 inverse = glm::inverse(meshSetTransform);
        // First points were picked where the set's transform puts the meshes; the inverse takes
        // that off, so the fit starts from the untransformed set. With a set shifted by 1 along x,
        // a first point at x = 3 becomes 2.
        for (PointPair& pair : pairs) pair.first = glm::vec3(inverse * glm::vec4(pair.first, 1.0f));
    } else {
        const TransformProject attached = m_services->project(true);
        const TransformProject open = m_services->project(false);
        if (!attached || !open) return PointSetAlignment{false, glm::mat4(1.0f), "No attached project to align"};
        for (PointPair& pair : pairs) {
            pair.first = attached.transformation->LocalToWorld(pair.first);
            pair.second = open.transformation->LocalToWorld(pair.second);
        }
    }
    return AlignPointSets(pairs);
}

// Draws the picked points and also does the hover test and the dragging. The first point in list
// order within k_hoverDistance takes the hover, so points close together are not dragged as one.
// OnButtonPress reads m_hover to tell dragging from picking.
void TransformToolLogic::DrawPointSets() {
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    TransformToolShared& shared = *m_services->shared;
    const TransformProject firstProject = m_services->project(m_pointSetMode == k_modeVolumes);
    const TransformProject secondProject = m_services->project(false);
    if (!controller || !firstProject || !secondProject) return;
    const glm::vec3 tip = WorldTip(*controller);
    const bool dragging = ButtonState(controller, KZ::VR::ButtonTrigger) == 3;
    GeometryRenderer* renderer = m_services->geometry;
    Unshared unshared;
    LineRunSync& lines = m_services->lines ? *m_services->lines : unshared;
    bool hovered = false;
    std::vector<PickedPair>& entries = shared.points.Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        PickedPair& entry = entries[i];
        for (int which = 0; which < 2; ++which) {
            const bool has = which == 0 ? entry.hasFirst : entry.hasSecond;
            // The open entry's second point is never drawn: it is still being picked.
            if (!has || (which == 1 && i + 1 == entries.size())) continue;
            const ITransformation& t = *(which == 0 ? firstProject : secondProject).transformation;
            glm::vec3& local = which == 0 ? entry.first : entry.second;
            const glm::vec3 world = t.LocalToWorld(local);
            const glm::ivec3 colour = which == 0 ? glm::ivec3(255, 0, 0) : glm::ivec3(0, 0, 255);
            if (!hovered && glm::length(tip - world) < k_hoverDistance) {
                hovered = true;
                if (renderer) DrawCrosshair(*renderer, lines, world, 0.01f, 0.001f, glm::ivec4(255, 0, 0, 255));
                // `local` refers into the shared list, so this moves the stored point for both
                // hands. Following the tip each frame keeps the point in reach; a jump beyond
                // k_hoverDistance between two frames lets go of it.
                if (dragging) local = t.WorldToLocal(tip);
            } else if (renderer) {
                renderer->AddVertexRGB(world, k_pointSize, colour);
                lines.EndSpheres();
                renderer->EndSpheres();
            }
        }
    }
    m_hover = hovered;
}

// ---- radial menu and wrist -------------------------------------------------------------------

void TransformToolLogic::OnWristSelection(const std::string& value) {
    const DefaultToolDevices* devices = GetDevices();
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    const KZ::VR::IControllerPtr other =
        devices ? (controller == devices->GetRightController() ? devices->GetSecondaryController()
                                                               : devices->GetPrimaryController())
                : nullptr;
    // The grab ends as on a trigger release, even if the value is then refused.
    OnButtonUnpress(controller, other, KZ::VR::ButtonTrigger);
    // The wrist menu sends decimal integers; anything else changes nothing more.
    char* end = nullptr;
    errno = 0;
    const long parsed = value.empty() ? 0 : std::strtol(value.c_str(), &end, 10);
    // The empty text is tested first because `end` is still null then. The 32-bit limits matter
    // where long has 64 bits: 3000000000 raises no ERANGE there. "12a" leaves `end` on the letter
    // and is refused.
    if (value.empty() || *end != '\0' || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) {
        Print(LogWarning, "Wrist selection \"%s\" is no decimal integer: ignored", value.c_str());
        return;
    }
    if (parsed < 2) ShowSurfacesOnly(false);
}

// Changes what the menu shows, not the projects' mode. The icon is stored even without a radial
// menu, because FillRadialMenu reads it later to choose the label.
void TransformToolLogic::ShowSurfacesOnly(bool on) {
    m_sectionIcons[3] = on ? k_icons[4] : k_icons[3];
    if (RadialMenuComponent* radial = Radial()) {
        radial->SetIcon(3, m_sectionIcons[3]);
        radial->SetLabel(3, on ? "Transform All Objects" : "Transform Surfaces Only");
    }
}

void TransformToolLogic::ToggleRotation() {
    if (m_services->project && m_services->project(false) && m_services->toggleRotation) m_services->toggleRotation();
}

void TransformToolLogic::TogglePointer() {
    m_pointer = !m_pointer;
    if (RadialMenuComponent* radial = Radial()) radial->SetLabel(1, m_pointer ? "Turn Off Pointer" : "Turn On Pointer");
}

// Sets the set and its meshes back to the identity in both projects. The identity is also saved
// and shared under each mesh's name, so that the saved matrices agree with the shown ones.
void TransformToolLogic::ResetSurfaces() {
    if (!m_services->project) return;
    for (bool attached : {false, true}) {
        const TransformProject project = m_services->project(attached);
        if (!project || !project.meshes) continue;
        MeshSet& set = *project.meshes;
        if (project.selectedMesh) project.selectedMesh->SetTransform(glm::mat4(1.0f));
        set.SetTransform(glm::mat4(1.0f));
        set.SetTransformDirty(true);
        for (const MeshSet::MeshPtr& mesh : set.GetMeshesCopy()) {
            if (!mesh) continue;
            mesh->SetTransform(glm::mat4(1.0f));
            set.SaveMeshTransform(glm::mat4(1.0f), mesh->GetName());
            if (m_services->shareMeshTransform) m_services->shareMeshTransform(mesh->GetName(), glm::mat4(1.0f));
        }
    }
}

void TransformToolLogic::ToggleSurfacesOnly() {
    const TransformProject open = m_services->project ? m_services->project(false) : TransformProject();
    if (!open || !m_services->setSurfacesOnly) return;
    const bool hasMeshes = open.meshes && open.meshes->HasMeshes();
    const bool molecules = m_services->hasMolecules && m_services->hasMolecules(false);
    // Turning on needs meshes or molecules; with neither, `on` is false whatever the mode was. It
    // is worked out from the mode read before the switch.
    const bool on = (hasMeshes || molecules) && !open.surfacesOnly;
    m_services->setSurfacesOnly(false, on);
    if (!hasMeshes) {
        if (!on && m_services->notify) m_services->notify("Project doesn't contain Meshes", 1000);
        return;
    }
    const TransformProject attached = m_services->project(true);
    if (attached) {
        const bool attachedMolecules = m_services->hasMolecules && m_services->hasMolecules(true);
        const bool attachedMeshes = attached.meshes && attached.meshes->HasMeshes();
        m_services->setSurfacesOnly(true, (attachedMeshes || attachedMolecules) && !attached.surfacesOnly);
    }
    // Both hands end their grab and show the new mode.
    if (TransformToolLogic* other = OtherTool(OtherController())) {
        // A target taken in the old mode does not fit the new one: a model matrix written as a
        // mesh transform would displace the surfaces. Both grabs therefore end here, without
        // waiting for a release.
        other->m_grab = k_none;
        other->ShowSurfacesOnly(on);
    }
    m_grab = k_none;
    ShowSurfacesOnly(on);
}
