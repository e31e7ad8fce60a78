/*
 * Cuts the project with a plane held in the hand. The trigger events only set a flag; while it is
 * set, Update takes the controller's pose through world to project coordinates each frame and
 * hands it to the services as a single cut or a slab, and the release saves the planes. The radial
 * menu's actions and the tool's menu work on the same per-hand settings, so each toggle updates
 * both displays. Update ends by drawing the plane outlines. Individual services may be empty and
 * are tested before use, but m_services itself must be set.
 */
#include "toolchain/components/cutplanetool/cutplanetoollogic.h"

#include <cmath>
#include <string>

#include <glm/geometric.hpp>

#include "configsettings/configsettings.h"
#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "toolchain/buttonstates.h"
#include "toolchain/components/cutplanetool/cutplanegeometry.h"
#include "toolchain/components/cutplanetool/cutplanemath.h"
#include "toolchain/components/cutplanetool/cutplanetoolmenuhandler.h"
#include "toolchain/components/cutplanetool/cutplanetoolscene.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchain.h"

namespace {

// Bounds the drawing of all planes and sets how many empty planes a reset shares.
constexpr int k_planeCount = 10;
constexpr float k_outlineWidth = 0.003f;
constexpr float k_dashScene = 0.05f;

// Lets DrawPlaneOutline pass a LineRunSync reference when the services supply none; ending a run
// then does nothing.
class Unshared : public LineRunSync {
public:
    void EndLines() override {}
};

}  // namespace

bool CutPlaneLogic::Right() const { return m_toolchain ? m_toolchain->IsRightHand() : true; }

// Builds the per-hand setting name, for example "slabWidth" to "slabWidthR"; without a toolchain
// the right hand's is used. The pointer leads into m_key and holds only until the next call, so
// use it at once and never keep two.
const char* CutPlaneLogic::Key(const char* stem) const {
    m_key = std::string(stem) + (Right() ? "R" : "L");
    return m_key.c_str();
}

// This name has no hand suffix, so both hands read the same setting. Update works from the copy
// taken here.
void CutPlaneLogic::Init(const pugi::xml_node&) { m_showAllPlanes = Settings().GetBoolVariable("showAllPlanes"); }

bool CutPlaneLogic::OnButtonPress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    if (button == KZ::VR::ButtonTrigger) {
        m_triggerHeld = true;
        return true;
    }
    // The radial menu opens on this press after the components: its sections say what a
    // click does now.
    if (button == KZ::VR::ButtonPad && m_toolchain && m_toolchain->GetRadialMenu())
        FillRadialMenu(*m_toolchain->GetRadialMenu());
    return false;
}

// The planes are saved only if the flag is still set, because Update may already have noticed the
// release, saved and cleared it.
bool CutPlaneLogic::OnButtonUnpress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    if (button != KZ::VR::ButtonTrigger) return false;
    // The released plane stays in the project, and with it when it is opened again.
    if (m_triggerHeld && m_services->savePlanes) m_services->savePlanes();
    m_triggerHeld = false;
    return true;
}

// The callbacks capture this component, so the radial menu must not run them after it is gone.
// Labels are worded from the settings at the time of filling, and the toggles reword their own
// afterwards.
void CutPlaneLogic::FillRadialMenu(RadialMenuComponent& radial) {
    using R = RadialMenuComponent;
    radial.SetCallback(R::k_up, R::k_click, [this] { NextPlane(); });
    radial.SetLabel(R::k_up, "Next Cutplane");
    const bool patch = Settings().GetBoolVariable(Key("showPatch"));
    radial.SetCallback(R::k_down, R::k_click, [this] { TogglePatch(); });
    radial.SetLabel(R::k_down, patch ? "Hide Raw Data Patch" : "Show Raw Data Patch");
    radial.SetCallback(R::k_left, R::k_click, [this] { ResetCuts(); });
    radial.SetLabel(R::k_left, "Reset Cuts");
    radial.SetCallback(R::k_right, R::k_click, [this] { ToggleSlabClipping(); });
    SetSlabClippingIcon(Settings().GetBoolVariable(Key("useSlabClipping")));
    radial.SetLabel(R::k_center, "Cancel");
}

void CutPlaneLogic::SetSlabClippingIcon(bool slab) {
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    // The label names what the next click will do, not the present mode: with slab clipping on it
    // offers plane cuts.
    if (radial) radial->SetLabel(RadialMenuComponent::k_right, slab ? "Use Plane Cuts" : "Use Slab Clipping");
}

void CutPlaneLogic::Pulse(float strength) const {
    if (m_toolchain) HapticPulse(m_toolchain->m_controller, strength);
}

void CutPlaneLogic::NextPlane() {
    if (m_services->nextPlane) m_services->nextPlane();
    Pulse(2.0f);
}

// The new value is stored and saved first, then shown in the menu's checkbox and the radial label.
// The cast yields null when the tool has no menu or one of another class, and the checkbox is then
// skipped.
void CutPlaneLogic::TogglePatch() {
    const bool patch = !Settings().GetBoolVariable(Key("showPatch"));
    Settings().SetBoolVariable(Key("showPatch"), patch);
    Settings().SaveConfig();
    if (auto* menu = m_toolchain ? dynamic_cast<CutPlaneToolMenuHandler*>(m_toolchain->GetMenuHandler()) : nullptr)
        menu->SetShowPatchChecked(patch);
    if (RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr)
        radial->SetLabel(RadialMenuComponent::k_down, patch ? "Hide Raw Data Patch" : "Show Raw Data Patch");
}

// Changes only the setting and its displays. The planes follow at the next Update that finds the
// trigger held.
void CutPlaneLogic::ToggleSlabClipping() {
    const bool slab = !Settings().GetBoolVariable(Key("useSlabClipping"));
    Settings().SetBoolVariable(Key("useSlabClipping"), slab);
    Settings().SaveConfig();
    if (auto* menu = m_toolchain ? dynamic_cast<CutPlaneToolMenuHandler*>(m_toolchain->GetMenuHandler()) : nullptr)
        menu->SetSlabClippingChecked(slab);
    SetSlabClippingIcon(slab);
}

// Follows a change to the cuts: the key frame is recaptured, then this tool's own menu is marked
// for refresh. The flagMenus service is used only when there is no such menu.
void CutPlaneLogic::Changed() {
    if (m_services->recaptureKeyFrame) m_services->recaptureKeyFrame();
    if (auto* menu = m_toolchain ? dynamic_cast<CutPlaneToolMenuHandler*>(m_toolchain->GetMenuHandler()) : nullptr)
        menu->SetDirty();
    else if (m_services->flagMenus)
        m_services->flagMenus(true, true);
}

void CutPlaneLogic::ResetCuts() {
    if (m_services->resetPlanes) m_services->resetPlanes();
    // Saving comes after the reset so that the cleared planes are what is kept.
    if (m_services->savePlanes) m_services->savePlanes();
    if (m_services->sharePlanes) m_services->sharePlanes(std::vector<glm::vec4>(k_planeCount, glm::vec4(0.0f)));
    Changed();
    Pulse(2.0f);
}

// Runs every frame while a plane cut is held, so it does not save; that waits for the release.
void CutPlaneLogic::ApplyCut() {
    glm::mat4 toProject(1.0f);
    if (!m_services->projectFrame || !m_services->projectFrame(toProject)) return;
    const glm::vec4 plane = ProjectCutPlane(toProject, m_planePoint, m_planeNormal, m_snapToAxis);
    // A pose that maps to no plane cuts nothing (an empty plane would clear the slot).
    if (plane == glm::vec4(0.0f)) return;
    if (m_services->setCut) m_services->setCut(plane);
    // The planes are read back after setCut, so the shared list includes the new cut.
    if (m_services->sharePlanes && m_services->planes) m_services->sharePlanes(m_services->planes());
    Changed();
}

// Works from the stored point and normal, so it can also run on a width change before this frame's
// pose is read.
void CutPlaneLogic::ApplySlab() {
    glm::mat4 toProject(1.0f);
    if (!m_services->projectFrame || !m_services->projectFrame(toProject)) return;
    const float width = Settings().GetFloatVariable(Key("slabWidth"));
    const auto [a, b] = ProjectSlab(toProject, m_planePoint, m_planeNormal, width, m_snapToAxis);
    // Testing one plane is enough, because ProjectSlab empties both together.
    if (a == glm::vec4(0.0f)) return;
    if (m_services->setSlab) m_services->setSlab(a, b);
    if (m_services->recaptureKeyFrame) m_services->recaptureKeyFrame();
}

// The order matters: a missed release is settled before the pose is used, the dial's width is
// stored before a slab is built from it, and outlines come last so they show this frame's cut.
// Without a project frame only the menu is updated.
void CutPlaneLogic::Update(float dt) {
    if (auto* menu = m_toolchain ? dynamic_cast<CutPlaneToolMenuHandler*>(m_toolchain->GetMenuHandler()) : nullptr)
        menu->Update(dt);
    glm::mat4 toProject(1.0f);
    if (!m_services->projectFrame || !m_services->projectFrame(toProject)) return;
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    // A release that never arrived.
    if (controller && m_triggerHeld && ButtonState(controller, KZ::VR::ButtonTrigger) < 2) {
        // Clearing the flag here keeps the blocks below from cutting again with a trigger that is
        // no longer down.
        m_triggerHeld = false;
        if (m_services->savePlanes) m_services->savePlanes();
    }

    // The slab's width from the dial's detents; saved once the dial rests, not every detent.
    auto* scene = dynamic_cast<CutPlaneToolScene*>(GetScene());
    const int direction =
        scene ? SlabStepDirection(scene->GetPreviousStep(), scene->GetCurrentStep(), CutPlaneToolScene::k_dialSteps) : 0;
    if (direction != 0) {
        const float width = StepSlabWidth(Settings().GetFloatVariable(Key("slabWidth")), direction);
        Settings().SetFloatVariable(Key("slabWidth"), width);
        // Each detent changes the setting in memory; the first later frame without one writes the
        // configuration.
        m_widthUnsaved = true;
        if (auto* menu = dynamic_cast<CutPlaneToolMenuHandler*>(m_toolchain->GetMenuHandler()))
            menu->SetSlabWidthDisplay(width);
        if (m_triggerHeld) ApplySlab();
    } else if (m_widthUnsaved) {
        Settings().SaveConfig();
        m_widthUnsaved = false;
    }

    // A non-null controller was read from m_toolchain, which is why the toolchain is used
    // unchecked inside.
    if (m_triggerHeld && controller) {
        const KZ::VRWorldTransform* world = m_toolchain->GetContext() ? m_toolchain->GetContext()->world : nullptr;
        const glm::mat4 orientation = controller->GetOrientation();
        const glm::vec3 position = controller->GetPosition();
        m_planePoint = world ? world->TransformPoint(position) : position;
        const glm::mat4 frame = world ? world->TransformMatrix(orientation) : orientation;
        // The plane faces along the controller's own negative y axis. The result need not have
        // unit length, since ProjectNormal normalises it after the mapping.
        m_planeNormal = glm::vec3(frame * glm::vec4(0.0f, -1.0f, 0.0f, 0.0f));
        if (Settings().GetBoolVariable(Key("useSlabClipping")))
            ApplySlab();
        else
            ApplyCut();
    }

    // Key frame capture suppresses only the outlines; the cuts above have already been applied.
    if (m_services->capturingKeyFrames && m_services->capturingKeyFrames()) return;
    if (m_showAllPlanes) {
        for (int i = 0; i < k_planeCount; ++i) DrawPlaneOutline(i);
    } else if (m_services->planeIndex) {
        DrawPlaneOutline(m_services->planeIndex());
    }
}

// Crossings are found in the box's own coordinates, where the planes are kept, and only the
// finished polygon goes through the model matrix.
void CutPlaneLogic::DrawPlaneOutline(int index) {
    GeometryRenderer* renderer = m_services->geometry;
    if (!renderer || !m_services->planes || !m_services->projectBox) return;
    const std::vector<glm::vec4> planes = m_services->planes();
    // The loop over all planes uses a fixed count, so the service's list may be shorter than the
    // index.
    if (index < 0 || size_t(index) >= planes.size()) return;
    const glm::vec4 plane = planes[size_t(index)];
    if (plane == glm::vec4(0.0f)) return;
    glm::vec3 lo(0.0f), hi(0.0f);
    glm::mat4 model(1.0f);
    if (!m_services->projectBox(lo, hi, model)) return;
    std::vector<glm::vec3> polygon = IntersectPlaneWithBox(plane, lo, hi);
    // An axis-aligned plane that crosses no edge is shown as the nearest face. For x = 1.2 and a
    // unit box, the four corners at x = 1 are nearest, at distance 0.2. A plane on the box's
    // minimum face also comes here, because edges met at their start add nothing.
    if (polygon.empty() && m_snapToAxis) {
        const std::array<glm::vec3, 4> corners = NearestBoxCorners(plane, lo, hi);
        polygon.assign(corners.begin(), corners.end());
    }
    polygon = OrderOutline(std::move(polygon), glm::vec3(plane));
    if (polygon.size() < 2) return;
    const glm::vec4 colour = m_services->planeColor ? m_services->planeColor(index) : glm::vec4(255.0f);
    Unshared unshared;
    LineRunSync& lines = m_services->lines ? *m_services->lines : unshared;
    // Dashes of a fixed length in the scene, drawn in the scene.
    for (size_t i = 0; i < polygon.size(); ++i) {
        const glm::vec3 from(model * glm::vec4(polygon[i], 1.0f));
        // The remainder closes the loop: with four points, the last line runs from point 3 to
        // point 0.
        const glm::vec3 to(model * glm::vec4(polygon[(i + 1) % polygon.size()], 1.0f));
        renderer->DrawDashedLine(lines, from, to, k_dashScene, k_outlineWidth, glm::ivec4(colour));
    }
}
