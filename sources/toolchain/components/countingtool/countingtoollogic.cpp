/*
 * Turns trigger and grip into edits of the counting points and draws the cursor for them. A
 * trigger press takes the tip's position in the project, looks up the nearest point, lets
 * DecideCountingEdit choose and then carries out that one edit on the point manager. The scene's
 * current colour is the shared state: erasing is a colour of its own, which the grip sets and its
 * release takes back. Update runs each frame, drives the menu's hold timer, corrects the eraser,
 * draws, and keeps the two prompt flags that OnButtonPress checks.
 */
#include "toolchain/components/countingtool/countingtoollogic.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "configsettings/configsettings.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "toolchain/components/countingtool/countingtoolmenuhandler.h"
#include "toolchain/components/countingtool/countingtoolscene.h"
#include "toolchain/components/countingtool/countingtrigger.h"
#include "toolchain/buttonstates.h"
#include "toolchain/drawcrosshair.h"
#include "toolchain/toolchain.h"

namespace {

// A runs sharer that shares nothing, for sessions without one.
class Unshared : public LineRunSync {
public:
    void EndLines() override {}
};

}  // namespace

CountingToolScene* CountingToolLogic::Scene() const { return dynamic_cast<CountingToolScene*>(GetScene()); }

CountingPointManager* CountingToolLogic::Points() const { return m_services->points ? m_services->points() : nullptr; }

// Converts the scene threshold into project units, where the points are compared. A project scale
// of 0.5 gives 0.02 / 0.5 = 0.04. The callers compare with a strict less-than, so the 0 returned
// for an unusable scale excludes even a point exactly at the tip.
float CountingToolLogic::NearDistance() const {
    const float scale = m_services->projectScale ? m_services->projectScale() : 1.0f;
    // A project without size (or not a number) makes nothing near.
    if (!(scale > 0.0f) || !std::isfinite(scale)) return 0.0f;
    return k_nearScene / scale;
}

bool CountingToolLogic::OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    CountingPointManager* points = Points();
    if (!points || !controller) return false;
    // State 1 passes this check, so a review can go on even if a prompt flag has not been cleared
    // yet by Update.
    if (IsPromptShown() && points->GetState() == 0) return false;
    CountingToolScene* scene = Scene();
    switch (button) {
        case KZ::VR::ButtonTrigger:
            Trigger(*controller);
            // The key frame is captured again after the edit, so it can take in the changed
            // points. This happens even when the edit came to nothing.
            if (m_services->recaptureKeyFrame) m_services->recaptureKeyFrame();
            return true;
        case KZ::VR::ButtonGrip:
            if (scene) scene->SetColor(k_eraserColour);
            return false;
        default: return false;
    }
}

// Makes at most one edit per press. The state is filled in first and the choice is left to
// DecideCountingEdit; the switches here only carry it out.
void CountingToolLogic::Trigger(const KZ::VR::IController& controller) {
    CountingPointManager* points = Points();
    CountingToolScene* scene = Scene();
    if (!points || !scene) return;
    const glm::vec3 p = GetControllerTipInProject(controller);
    // A pose that is no number places nothing (the records would hold no position).
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
    const float near = NearDistance();
    CountingTriggerState state;
    state.proofreading = points->GetState() == 1;
    state.colour = scene->GetColor();
    state.padTouched = ButtonState(m_toolchain ? m_toolchain->m_controller : nullptr, KZ::VR::ButtonPad) != 0;
    if (state.proofreading) {
        const CountingPointManager::ProofPoint n = points->GetNearestProofPoint(p);
        state.near = glm::length(n.position - p) < near;
        // An id of -2 marks a temporary point of the review, one that is moved with MoveProofPoint
        // and not through the counted points.
        state.temporary = n.id == -2;
        switch (DecideCountingEdit(state)) {
            case CountingEdit::AddTemp: points->AddTempPoint(p); break;
            case CountingEdit::MoveTemp: points->MoveProofPoint(n.position, p); break;
            case CountingEdit::MoveCounted: {
                // The counted point is looked up before the insertion. Afterwards the nearest
                // point to the tip would be the new one, and the erase would remove it instead of
                // the old one. The new point takes over the old colour.
                const CountingPointManager::ColorPoint c = points->GetNearestPoint(p);
                points->InsertPoint(p, c.color);
                points->ErasePoint(c);
                break;
            }
            case CountingEdit::EraseProof: points->EraseProofPoint(n.position, n.id); break;
            default: break;
        }
        return;
    }
    const CountingPointManager::ColorPoint c = points->GetNearestPoint(p);
    // A uniqueID of -1 means that no point was found, so its position must not count as near.
    state.near = c.uniqueID != -1 && glm::length(c.position - p) < near;
    state.sameColour = c.color == state.colour;
    switch (DecideCountingEdit(state)) {
        case CountingEdit::Insert: points->InsertPoint(p, state.colour); break;
        case CountingEdit::Recolour:
            // Recolouring inserts at the stored position, not at the tip, so the point does not
            // shift by the small distance between them. The old record is erased afterwards.
            points->InsertPoint(c.position, state.colour);
            points->ErasePoint(c);
            break;
        case CountingEdit::Erase: points->ErasePoint(c); break;
        default: break;
    }
}

// The trigger's release reports true without doing anything, as the edit was made on the press.
// The grip's release goes back to the colour used before the eraser but reports false.
bool CountingToolLogic::OnButtonUnpress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    if (!Points()) return false;
    if (button == KZ::VR::ButtonTrigger) return true;
    if (button == KZ::VR::ButtonGrip)
        if (CountingToolScene* scene = Scene()) scene->RestoreColor();
    return false;
}

void CountingToolLogic::Update(float dt) {
    if (auto* menu = m_toolchain ? dynamic_cast<CountingToolMenuHandler*>(m_toolchain->GetMenuHandler()) : nullptr)
        menu->Update(dt);
    CountingToolScene* scene = Scene();
    const KZ::VR::IControllerPtr& controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    // The eraser follows the grip, so a release that never arrived does not leave it on.
    if (scene && controller) {
        // This runs before the check for points, so the eraser is also taken back when the
        // project's points have gone away in the middle of a grip.
        const bool grip = IsButtonPressed(controller, KZ::VR::ButtonGrip);
        if (grip && scene->GetColor() != k_eraserColour)
            scene->SetColor(k_eraserColour);
        else if (!grip && scene->GetColor() == k_eraserColour)
            scene->RestoreColor();
    }
    CountingPointManager* points = Points();
    if (!points) {
        m_colorPromptShown = m_savePromptShown = false;
        return;
    }
    const bool proofreading = points->GetState() == 1;
    // A review clears both prompts, so they do not block the trigger once it ends, unless the
    // drawn temporary points raise them again.
    if (proofreading) m_colorPromptShown = m_savePromptShown = false;
    // While key frames are captured no cursor is drawn, and the prompt flags keep their last
    // values.
    if (m_services->capturingKeyFrames && m_services->capturingKeyFrames()) return;
    if (scene && controller) {
        const bool eraser = scene->GetColor() == k_eraserColour;
        if (m_toolchain) m_toolchain->m_labelState = eraser ? 1 : 0;
        if (eraser)
            DrawEraserCursor(*controller);
        else
            DrawCursor(*controller, scene->GetColor());
    }
    // The prompts follow the temporary points an automatic count leaves.
    const bool last = points->GetDrawLastTempPoints();
    // The first frame only sets the flag. From the next frame on the question is sent each frame
    // while the flag holds, until the points are no longer drawn or a review starts.
    if (last && !proofreading) {
        if (m_colorPromptShown && m_services->notifyPersistent) m_services->notifyPersistent("Which color looks better?");
        m_colorPromptShown = true;
    } else if (!last) {
        m_colorPromptShown = false;
    }
    // The colour question goes first: while it is up, the save prompt is neither raised nor
    // cleared.
    if (m_colorPromptShown) return;
    const bool drawn = points->GetDrawTempPoints();
    const int count = points->GetTempPointCount();
    if (drawn && !proofreading) {
        if (m_savePromptShown) {
            if (count > 0 && m_services->notifyPersistent)
                m_services->notifyPersistent("Would you like to save these points?");
        } else {
            // The flag is set even when the count found nothing. The advice is then sent once, on
            // this first frame, and the save question is held back because the number of points is
            // 0.
            m_savePromptShown = true;
            if (count == 0 && m_services->notify) m_services->notify("Please adjust shader settings and try again.", 3000);
        }
    } else if (!drawn) {
        m_savePromptShown = false;
    }
}

void CountingToolLogic::DrawCursor(const KZ::VR::IController& controller, int colour) {
    CountingPointManager* points = Points();
    GeometryRenderer* renderer = m_services->geometry;
    if (!points || !renderer) return;
    const glm::ivec3 rgb = CountingPointManager::GetColorByID(colour);
    // The cursor has the size of a placed point, the default radius times the user's multiplier,
    // so it previews the result.
    const float size = points->GetDefaultPointRadius() * Settings().GetFloatVariable("radiusMultiplier");
    renderer->AddVertex(GetControllerTipPosition(controller), size, glm::ivec4(rgb, 255));
    // The sharing call sits between AddVertex and EndPoints, while the run of points is still
    // open.
    if (m_services->sharePoints) m_services->sharePoints();
    renderer->EndPoints();
}

void CountingToolLogic::DrawEraserCursor(const KZ::VR::IController& controller) {
    CountingPointManager* points = Points();
    GeometryRenderer* renderer = m_services->geometry;
    if (!points || !renderer) return;
    Unshared unshared;
    LineRunSync& lines = m_services->lines ? *m_services->lines : unshared;
    const glm::ivec4 red(255, 0, 0, 255);
    const glm::vec3 tip = GetControllerTipPosition(controller);
    DrawCrosshair(*renderer, lines, tip, 0.01f, 0.001f, red);
    // A second cross marks the point the trigger would erase.
    const glm::vec3 p = GetControllerTipInProject(controller);
    glm::vec3 candidate{0.0f};
    int id = -1;
    if (points->GetState() == 1) {
        const CountingPointManager::ProofPoint n = points->GetNearestProofPoint(p);
        candidate = n.position;
        id = n.id;
        // With no points at all the answer is a temporary point at the origin.
        if (n.id == -2 && points->GetTempPointCount() == 0) id = -1;
    } else {
        const CountingPointManager::ColorPoint c = points->GetNearestPoint(p);
        candidate = c.position;
        id = c.uniqueID;
    }
    // The negated comparison also rejects a distance that is not a number. With a near distance of
    // 0 the second cross is not drawn.
    if (id == -1 || !(glm::length(candidate - p) < NearDistance()) || !m_services->projectToScene) return;
    DrawCrosshair(*renderer, lines, m_services->projectToScene(candidate), 0.01f, 0.001f, red);
}
