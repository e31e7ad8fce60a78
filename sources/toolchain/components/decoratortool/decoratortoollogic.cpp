/*
 * Places arrows and boxes with two trigger presses and selects or deletes them while the grip is
 * held, all driven by m_mode. The first press fixes the start point and opens a preview; releasing
 * the second within the hold limit stores the shape in the decorations. Holding the grip enters a
 * selection mode that remembers the shape to return to, and there the trigger deletes what Update
 * has selected. Update also ends lost selections, times the hold, carries out shape switches asked
 * for by ChooseShape and draws the preview.
 */
#include "toolchain/components/decoratortool/decoratortoollogic.h"

#include <cmath>

#include "pointannotations/decoratortoolmanager/decoratortoolmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/linerunsync.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "toolchain/buttonstates.h"
#include "toolchain/components/decoratortool/decoratortoolmenuhandler.h"
#include "toolchain/components/decoratortool/decoratortoolscene.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchain.h"

namespace {

bool Selecting(int mode) { return mode == DecoratorToolLogic::k_selectFromArrow || mode == DecoratorToolLogic::k_selectFromBox; }

}  // namespace

DecoratorToolManager* DecoratorToolLogic::Decorations() const {
    return m_services->decorations ? m_services->decorations() : nullptr;
}

DecoratorToolScene* DecoratorToolLogic::Scene() const { return dynamic_cast<DecoratorToolScene*>(GetScene()); }

// The tip is in project coordinates with w = 1; without a controller it is the project's origin.
glm::vec4 DecoratorToolLogic::Tip() const {
    const KZ::VR::IControllerPtr& controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    return controller ? glm::vec4(GetControllerTipInProject(*controller), 1.0f) : glm::vec4(0, 0, 0, 1);
}

// Callers divide by this scale, so zero, negative, NaN and infinite values are replaced by 1.
float DecoratorToolLogic::Scale() const {
    const float s = m_services->projectScale ? m_services->projectScale() : 1.0f;
    return s > 0.0f && std::isfinite(s) ? s : 1.0f;
}

void DecoratorToolLogic::SyncMenu() {
    if (auto* menu = m_toolchain ? dynamic_cast<DecoratorToolMenuHandler*>(m_toolchain->GetMenuHandler()) : nullptr)
        menu->SyncMode(m_mode);
}

void DecoratorToolLogic::Init(const pugi::xml_node&) {}

// Runs on each pad press, so the labels match the mode and visibility of that moment.
void DecoratorToolLogic::SetShowSection(DecoratorToolManager& decorations) {
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    if (!radial) return;
    using R = RadialMenuComponent;
    radial->SetLabel(R::k_center, "Cancel");
    const bool box = m_mode == k_boxStart || m_mode == k_boxEnd;
    radial->SetLabel(R::k_left, box ? "Arrow Mode" : "Box Mode");
    radial->SetCallback(R::k_left, R::k_click, [this] { ToggleShape(); });
    const bool shown = decorations.GetIsShowingDecorations();
    radial->SetLabel(RadialMenuComponent::k_up, shown ? "Hide Decorations" : "Show Decorations");
    // The click sets the opposite of the state seen at the pad press instead of toggling each
    // manager, so the project's decorations and the bound ones end up alike. The managers are
    // fetched again at the click, as they may have changed since.
    radial->SetCallback(RadialMenuComponent::k_up, RadialMenuComponent::k_click, [this, shown] {
        if (DecoratorToolManager* d = Decorations()) d->SetIsShowingDecorations(!shown);
        if (DecoratorToolManager* bound = m_services->boundDecorations ? m_services->boundDecorations() : nullptr)
            bound->SetIsShowingDecorations(!shown);
    });
}

bool DecoratorToolLogic::OnButtonPress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    DecoratorToolManager* decorations = Decorations();
    if (!decorations) return false;
    DecoratorToolScene* scene = Scene();
    switch (button) {
        case KZ::VR::ButtonPad: SetShowSection(*decorations); return false;
        case KZ::VR::ButtonGrip:
            // A press while already selecting (its release was lost) stays in the selection.
            if (!Selecting(m_mode)) ToggleSelection();
            return true;
        case KZ::VR::ButtonTrigger: break;
        default: return false;
    }
    const glm::vec4 tip = Tip();
    if (m_mode == k_arrowStart || m_mode == k_boxStart) {
        m_start = tip;
        if (scene) {
            if (m_mode == k_arrowStart)
                scene->StartArrowPreview(tip);
            else
                scene->StartBoxPreview(tip);
            // Kept for DrawPreviews, which scales the preview's thickness by the change since this
            // moment.
            scene->SetPlacementScale(Scale());
            scene->SetTip(tip);
        }
        m_mode = m_mode == k_arrowStart ? k_arrowEnd : k_boxEnd;
        // Marks the coming release as that of the first press; without it the shape would be
        // placed at once, with its end almost on its start.
        m_justPlaced = true;
    } else if (Selecting(m_mode)) {
        // Update selects at the tip in each frame of a selection, so this removes whatever the tip
        // has picked out by now.
        decorations->DeleteSelectedArrows();
        decorations->DeleteSelectedBoxes();
    } else {
        // The second press only starts the clock; the end point is taken at the release, so the
        // tip can still be moved until then.
        m_holdRunning = true;
        m_holdTime = 0.0f;
    }
    if (m_services->recaptureKeyFrame) m_services->recaptureKeyFrame();
    return true;
}

bool DecoratorToolLogic::OnButtonUnpress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    DecoratorToolManager* decorations = Decorations();
    if (!decorations) return false;
    if (button == KZ::VR::ButtonGrip) {
        // Only a selection is left: a lost release already handled by the update stays handled.
        if (Selecting(m_mode)) ToggleSelection();
        return true;
    }
    if (button != KZ::VR::ButtonTrigger) return false;
    if (m_justPlaced) {
        m_justPlaced = false;
        return false;
    }
    // After a hold that ran too long Update has already set the mode back to a start mode, so this
    // release stores nothing. The same test ignores the release that follows a deletion.
    if (m_holdTime <= k_holdLimit && (m_mode == k_arrowEnd || m_mode == k_boxEnd)) {
        const glm::vec4 end = Tip();
        DecoratorToolScene* scene = Scene();
        // Thickness is set in scene units and stored in project units: 0.01 at a project scale of
        // 2 is stored as 0.005. Without a scene a default thickness and colour are used.
        const float thickness = (scene ? scene->GetThickness() : 26 * DecoratorToolScene::k_thicknessStep) / Scale();
        const glm::ivec4 colour = scene ? scene->GetColor() : glm::ivec4(240, 0, 15, 255);
        if (m_mode == k_arrowEnd) {
            decorations->PushArrow(m_start, end, thickness, colour);
            m_mode = k_arrowStart;
        } else {
            decorations->PushBox(m_start, end, thickness, colour);
            m_mode = k_boxStart;
        }
        if (scene) scene->ClearPreview();
        if (m_services->recaptureKeyFrame) m_services->recaptureKeyFrame();
    }
    m_holdTime = 0.0f;
    m_holdRunning = false;
    return false;
}

void DecoratorToolLogic::ToggleSelection() {
    DecoratorToolScene* scene = Scene();
    if (m_mode == k_arrowStart || m_mode == k_arrowEnd || m_mode == k_boxStart || m_mode == k_boxEnd) {
        // Relies on the two arrow modes having lower values than the two box modes.
        m_mode = m_mode <= k_arrowEnd ? k_selectFromArrow : k_selectFromBox;
        if (scene) {
            scene->SetSelectionCross(true);
            scene->ClearPreview();
        }
    } else {
        // The return is to the start mode of the remembered shape, so a shape begun before the
        // grip was pressed is dropped and its start point must be set again.
        m_mode = m_mode == k_selectFromArrow ? k_arrowStart : k_boxStart;
        if (scene) scene->SetSelectionCross(false);
    }
    m_holdRunning = false;
    m_holdTime = 0.0f;
    m_justPlaced = false;
    if (m_toolchain) m_toolchain->m_labelState = Selecting(m_mode) ? 1 : 0;
    SyncMenu();
}

void DecoratorToolLogic::Reset() {
    // A selection outlives the reset, since the grip may still be held; Update ends it once the
    // grip is up.
    if (!Selecting(m_mode)) {
        m_mode = k_arrowStart;
        m_boxChosen = false;
    }
    m_shapeSwitchRequested = false;
    m_holdRunning = false;
    m_justPlaced = false;
    m_holdTime = 0.0f;
    if (DecoratorToolScene* scene = Scene()) scene->ClearPreview();
}

// Only records the wish, and Update makes the switch. Asking for the shape already chosen requests
// nothing.
void DecoratorToolLogic::ChooseShape(bool box) {
    m_shapeSwitchRequested = m_boxChosen != box;
    m_boxChosen = box;
}

void DecoratorToolLogic::ToggleShape() {
    if (!Decorations() || Selecting(m_mode)) return;
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    DecoratorToolScene* scene = Scene();
    if (m_mode == k_arrowStart || m_mode == k_arrowEnd) {
        // A started arrow is dropped.
        m_mode = k_boxStart;
        m_justPlaced = false;
        if (scene) scene->ClearPreview();
        if (radial) radial->SetLabel(RadialMenuComponent::k_left, "Arrow Mode");
    } else {
        // A fixed corner becomes the start of an arrow.
        m_mode = m_mode == k_boxEnd ? k_arrowEnd : k_arrowStart;
        if (radial) radial->SetLabel(RadialMenuComponent::k_left, "Box Mode");
    }
    // Of the modes reachable above only k_boxStart is a box mode. Keeping the choice in step lets
    // ChooseShape tell a real change from a repeat.
    m_boxChosen = m_mode == k_boxStart;
    SyncMenu();
}

void DecoratorToolLogic::Update(float dt) {
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    // Comes before the project test because OnButtonUnpress returns early without decorations;
    // this line then still ends the selection when the grip is let go.
    if (Selecting(m_mode) && !IsButtonPressed(controller, KZ::VR::ButtonGrip)) ToggleSelection();
    DecoratorToolManager* decorations = Decorations();
    DecoratorToolScene* scene = Scene();
    if (!decorations) {
        if (!Selecting(m_mode)) {
            m_mode = k_arrowStart;
            m_boxChosen = false;
        }
        // Without decorations nothing may stay half placed: the start point was in the coordinates
        // of a project that is gone.
        m_shapeSwitchRequested = m_holdRunning = m_justPlaced = false;
        m_holdTime = 0.0f;
        if (scene) scene->ClearPreview();
        return;
    }
    if (m_holdRunning && std::isfinite(dt) && dt > 0.0f) {
        // The time stays at or above the limit until the trigger's release sets it to zero;
        // m_holdRunning is cleared below, so the pulse is given once per hold.
        m_holdTime += dt;
        if (m_holdTime >= k_holdLimit) {
            // Held too long: the started shape is dropped.
            m_holdRunning = false;
            if (scene) scene->ClearPreview();
            HapticPulse(controller, 2.0f);
            if (m_mode == k_arrowEnd) m_mode = k_arrowStart;
            if (m_mode == k_boxEnd) m_mode = k_boxStart;
        }
    }
    if (m_shapeSwitchRequested) {
        HapticPulse(controller, 1.0f);
        m_shapeSwitchRequested = false;
        // A switch keeps the stage: a started arrow becomes a started box from the same m_start,
        // with its preview reopened in the new shape. During a selection only the shape to return
        // to changes.
        switch (m_mode) {
            case k_arrowStart: m_mode = k_boxStart; break;
            case k_arrowEnd:
                m_mode = k_boxEnd;
                if (scene) scene->StartBoxPreview(m_start);
                break;
            case k_boxStart: m_mode = k_arrowStart; break;
            case k_boxEnd:
                m_mode = k_arrowEnd;
                if (scene) scene->StartArrowPreview(m_start);
                break;
            case k_selectFromArrow: m_mode = k_selectFromBox; break;
            default: m_mode = k_selectFromArrow; break;
        }
        SyncMenu();
    } else if (Selecting(m_mode)) {
        const glm::vec4 tip = Tip();
        decorations->SelectArrow(tip);
        decorations->SelectBox(tip);
    }
    // Done after the mode changes above, so the dot and tip drawn below match the mode this frame
    // ends in.
    if (scene) {
        scene->SetTipDot(m_mode == k_arrowStart || m_mode == k_boxStart);
        scene->SetTip(Tip());
    }
    DrawPreviews();
}

void DecoratorToolLogic::DrawPreviews() {
    DecoratorToolScene* scene = Scene();
    GeometryRenderer* renderer = m_services->geometry;
    if (!scene || !renderer) return;
    // Points are stored in project coordinates but drawn in the scene's; without the service they
    // pass unchanged.
    auto toScene = [this](const glm::vec4& p) {
        const glm::vec3 q(p);
        return m_services->projectToScene ? m_services->projectToScene(q) : q;
    };
    // Stands in when no shared line runs are supplied, so the drawing below need not test for
    // them.
    UnsharedLineRuns unshared;
    LineRunSync& lines = m_services->lines ? *m_services->lines : unshared;
    const float s = Scale();
    // If the project grows from scale 1 to 2 during the preview, a thickness of 0.01 is drawn as
    // 0.02.
    const float u = scene->GetThickness() / scene->GetPlacementScale() * s;
    const glm::vec3 tip = toScene(Tip());
    const glm::vec3 start = toScene(scene->GetStart());
    const glm::ivec4 colour = scene->GetColor();
    const glm::ivec4 preview(colour.r, colour.g, colour.b, 100);
    if (scene->IsArrowPreview()) {
        renderer->DrawDashedLine(lines, tip, start, 0.02f, 0.001f, colour);
        // The head lies at the start point.
        const glm::vec3 m = start + 0.33f * (tip - start);
        renderer->AddVertex(start, s * 0.001f, preview);
        // Two vertices at the same point with different radii make the step from head to shaft.
        // The head widens from a near point at the start to 1.75 u a third of the way along, and
        // the shaft runs on to the tip at u.
        renderer->AddVertex(m, 1.75f * u, preview);
        renderer->AddVertex(m, u, preview);
        renderer->AddVertex(tip, u, preview);
        lines.EndCylinders();
        renderer->EndCylinderStrip();
    } else if (scene->IsBoxPreview()) {
        renderer->DrawBox(lines, tip, start, glm::mat4(1.0f), 5.0f * u, 0.5f * u,
                          preview);
    } else if (scene->IsTipDot()) {
        renderer->AddVertex(tip, 0.003f, preview);
        lines.EndSpheres();
        renderer->EndSpheres();
    } else if (scene->IsSelectionCross()) {
        const glm::ivec4 red(255, 0, 0, 100);
        const glm::vec3 axes[3] = {{0.01f, 0, 0}, {0, 0.01f, 0}, {0, 0, 0.01f}};
        // Each axis is ended as a strip of its own, as one strip would join the three arms. An arm
        // reaches 0.01 to both sides of the tip, 0.02 in all.
        for (const glm::vec3& a : axes) {
            renderer->AddVertex(tip - a, 0.001f, red);
            renderer->AddVertex(tip + a, 0.001f, red);
            lines.EndLines();
            renderer->EndLineStrip();
        }
    }
}
