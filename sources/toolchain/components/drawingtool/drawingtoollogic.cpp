/*
 * Records freehand strokes from the controller tip, erases while the grip is held, and draws the
 * brush preview. Button events only set state: the trigger starts drawing, the grip swaps the
 * colour index for the eraser, the pad feeds the size dial. Update does the work each frame: it
 * reads the dial, places the tip in the project, samples, previews, and ends strokes whose release
 * was missed. An open stroke stays in m_stroke until HandOver gives it to the drawing manager; in
 * a shared session nodes are also sent as they are made.
 */
#include "toolchain/components/drawingtool/drawingtoollogic.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "toolchain/buttonstates.h"
#include "toolchain/controllerinput.h"
#include "toolchain/components/drawingtool/drawingtoolmenuhandler.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/swipecontrolcomponent.h"
#include "toolchain/toolchain.h"

namespace {

constexpr int k_dialSteps = 20;
constexpr float k_sizeStep = 0.005f;
// A node each time the tip moved more than one project unit.
constexpr float k_sampleDistanceSquared = 1.0f;
// In project units, and compared with a plain distance, unlike the squared limit above.
constexpr float k_eraseSendDistance = 0.01f;

bool Finite(const glm::vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

DrawingManager* DrawingToolLogic::Drawings() const { return m_services->drawings ? m_services->drawings() : nullptr; }

bool DrawingToolLogic::Right() const { return m_toolchain ? m_toolchain->IsRightHand() : true; }

void DrawingToolLogic::Init(const pugi::xml_node&) {
    m_dial.steps[0] = k_dialSteps;
    m_dial.inertia[0] = false;
    m_dial.wrap = false;
    m_dial.speed[0] = 0.0f;
    m_dial.listener = [this] {
        if (SwipeControlComponent* swipe = m_toolchain ? m_toolchain->GetSwipeControl() : nullptr) swipe->CancelSwipe();
    };
    m_lastDialStep = 0;
    FillRadialMenu();
}

void DrawingToolLogic::FillRadialMenu() {
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    if (!radial) return;
    using R = RadialMenuComponent;
    radial->SetCallback(R::k_up, R::k_click, [this] { SwapBrush(); });
    radial->SetLabel(R::k_up, "Swap Brush");
    radial->SetCallback(R::k_down, R::k_click, [this] { Clear(); });
    radial->SetLabel(R::k_down, "Clear");
    // The sides are compared with 0 or 1, so -1 forces FillRadialSides to set them again.
    m_shownSides = -1;
    FillRadialSides();
}

// Left and right step through the colours in a shared session and undo or redo otherwise. Update
// calls this each frame, so the menu follows when a session starts or ends, and the comparison
// with m_shownSides keeps it from being rewritten without a change.
void DrawingToolLogic::FillRadialSides() {
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    if (!radial) return;
    const int shared = m_services->shared && m_services->shared() ? 1 : 0;
    if (shared == m_shownSides) return;
    m_shownSides = shared;
    using R = RadialMenuComponent;
    // The lambda keeps its own copy of the shared state; it stays right because a change of state
    // installs new callbacks.
    radial->SetCallback(R::k_left, R::k_click, [this, shared] { shared ? PreviousColor() : Undo(); });
    radial->SetLabel(R::k_left, shared ? "Prev Color" : "Undo");
    radial->SetCallback(R::k_right, R::k_click, [this, shared] { shared ? NextColor() : Redo(); });
    radial->SetLabel(R::k_right, shared ? "Next Color" : "Redo");
}

void DrawingToolLogic::Undo() {
    if (DrawingManager* d = Drawings()) d->Undo();
}
void DrawingToolLogic::Redo() {
    if (DrawingManager* d = Drawings()) d->Redo();
}
void DrawingToolLogic::Clear() {
    if (DrawingManager* d = Drawings()) d->ClearDrawing();
}
void DrawingToolLogic::SwapBrush() {
    // Type 0 becomes 1, and whatever else is set becomes 0.
    if (DrawingManager* d = Drawings()) d->SetBrushType(d->GetBrushType(Right()) == 0 ? 1 : 0, Right());
}
void DrawingToolLogic::NextColor() {
    if (DrawingManager* d = Drawings()) d->SelectColor(d->GetColorIndex(Right()) + 1, Right());
}
void DrawingToolLogic::PreviousColor() {
    if (DrawingManager* d = Drawings()) d->SelectColor(d->GetColorIndex(Right()) - 1, Right());
}

bool DrawingToolLogic::OnButtonPress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    // The radial menu opens on the pad's press after the components.
    if (button == KZ::VR::ButtonPad) FillRadialMenu();
    if (button == KZ::VR::ButtonTrigger) {
        // No node is made here; the next Update samples the tip.
        m_drawing = true;
        return true;
    }
    if (button != KZ::VR::ButtonGrip) return false;
    if (DrawingManager* d = Drawings()) {
        // A second grip press (or a lost release) must not save the eraser as the colour.
        if (d->GetColorIndex(Right()) != k_eraser) d->SetSavedColorIndex(d->GetColorIndex(Right()), Right());
        d->SetColorIndex(k_eraser, Right());
    }
    return true;
}

// Moves the open stroke to the manager and takes the next stroke number. An empty stroke returns
// first, so Update can call this on every frame without using up numbers.
void DrawingToolLogic::HandOver(DrawingManager& drawings) {
    if (m_stroke.empty()) return;
    drawings.AddStroke(m_stroke);
    m_stroke.clear();
    ++m_strokeNumber;
    // 65535 marks erase nodes: a wrapped counter skips it.
    if (m_strokeNumber == k_eraseStroke) m_strokeNumber = 0;
}

bool DrawingToolLogic::OnButtonUnpress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    DrawingManager* d = Drawings();
    if (button == KZ::VR::ButtonTrigger) {
        // With the eraser active the open stroke is kept back; Update hands it over once the
        // trigger is up and a real colour is restored.
        if (d && d->GetColorIndex(Right()) != k_eraser) HandOver(*d);
        m_drawing = false;
        return true;
    }
    if (button != KZ::VR::ButtonGrip) return false;
    // Gives back the colour that the grip press saved for this hand.
    if (d) d->SetColorIndex(d->GetSavedColorIndex(Right()), Right());
    return true;
}

bool DrawingToolLogic::OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    if (button != KZ::VR::ButtonPad) return false;
    m_dial.touched = true;
    const glm::vec2 v = controller ? FirstAxis(*controller) : glm::vec2(0.0f);
    m_dial.lastDirection = glm::length(v) > 0.001f ? glm::normalize(v) : v;
    m_lastDialStep = 0;
    return true;
}

bool DrawingToolLogic::OnButtonUntouch(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    if (button != KZ::VR::ButtonPad) return false;
    m_dial.touched = false;
    m_lastDialStep = 0;
    return true;
}

// Handles one frame with the trigger down. With the eraser it removes nearby strokes and returns;
// otherwise it may add a node and then draws the open stroke.
void DrawingToolLogic::Sample(DrawingManager& drawings, const DrawingPlacement& placement, const glm::vec3& tip,
                              const glm::vec3& direction) {
    const bool right = Right();
    // The scale is a divisor below, so zero, negative, infinite and NaN values all fall back to 1.
    const float scale = placement.scale > 0.0f && std::isfinite(placement.scale) ? placement.scale : 1.0f;
    const bool shared = m_services->shared && m_services->shared();
    if (drawings.GetColorIndex(right) == k_eraser) {
        // The brush size is divided by the scale to get project units: a brush of 0.02 at scale
        // 0.5 erases within 0.04.
        const float r = m_brushSize / scale;
        drawings.EraseLocalStrokesNear(tip, r);
        // Local erasing runs every frame, but the peer gets a node only after the tip has moved
        // more than 0.01, which limits the traffic while the hand rests.
        if (shared && glm::distance(tip, m_lastPosition) > k_eraseSendDistance) {
            DrawingNode node;
            node.position = tip;
            node.normal = direction;
            node.color = glm::vec3(drawings.GetBrushColor(right));
            node.size = r;
            node.strokeId = k_eraseStroke;
            node.kind = DrawingNode::Erase;
            // The peer reads every field: the brush in use, not whatever the bytes held.
            node.brushType = drawings.GetBrushType(right);
            if (m_services->sendNode) m_services->sendNode(node);
            m_lastPosition = tip;
        }
        return;
    }
    // Comparing the squared length avoids a square root.
    const glm::vec3 moved = tip - m_lastPosition;
    if (glm::dot(moved, moved) > k_sampleDistanceSquared) {
        DrawingNode node;
        node.position = tip;
        node.normal = direction;
        node.color = glm::vec3(drawings.GetBrushColor(right));
        node.size = m_brushSize / scale;
        node.strokeId = m_strokeNumber;
        node.kind = DrawingNode::Point;
        node.brushType = drawings.GetBrushType(right);
        m_stroke.push_back(node);
        // Sent at once rather than with the finished stroke, so the stroke number is what ties its
        // nodes together.
        if (m_services->sendNode) m_services->sendNode(node);
        m_lastPosition = tip;
    }
    if (m_stroke.empty()) return;
    // The open stroke is drawn this frame with the finished ones.
    for (const DrawingNode& node : m_stroke)
        drawings.AddRenderVertex(glm::vec3(placement.offsetModel * glm::vec4(node.position, 1.0f)), node.size * scale,
                                 glm::ivec3(node.color), glm::vec3(placement.offsetModel * glm::vec4(node.normal, 0.0f)));
    drawings.EndRenderStroke();
    // The first node decides the brush for the whole open stroke, even if the brush is swapped
    // midway.
    drawings.AddRenderBrushMode(m_stroke.front().brushType);
}

void DrawingToolLogic::Update(float dt) {
    if (auto* menu = m_toolchain ? dynamic_cast<DrawingToolMenuHandler*>(m_toolchain->GetMenuHandler()) : nullptr)
        menu->Update(dt);
    DrawingManager* drawings = Drawings();
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    // Without drawings nothing below can run; the menu has already had its update.
    if (!drawings) return;
    const bool right = Right();
    // An eraser chosen by other means does not outlast the grip.
    if (!IsButtonPressed(controller, KZ::VR::ButtonGrip) && drawings->GetColorIndex(right) == k_eraser)
        drawings->SetColorIndex(drawings->GetSavedColorIndex(right), right);
    TrackpadDial1::Update(m_dial, controller, dt);
    // The size changes only when the step differs and the dial reports a turn, so the step reset
    // to 0 by a touch does not alter the brush by itself. Step 3 gives 4 x 0.005 = 0.02.
    const int previous = m_lastDialStep;
    m_lastDialStep = m_dial.step[0];
    if (previous != m_lastDialStep && m_dial.turned) m_brushSize = float(m_dial.step[0] + 1) * k_sizeStep;
    FillRadialSides();
    if (drawings->GetBrushType(right) != m_shownBrushType) {
        m_shownBrushType = drawings->GetBrushType(right);
        if (RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr)
            radial->SetLabel(RadialMenuComponent::k_up, "Swap Brush");
    }
    if (!controller) return;
    DrawingPlacement placement;
    // Without a placement the tip has no position in the project. The open stroke is then neither
    // extended nor ended in this frame.
    if (!m_services->placement || !m_services->placement(placement)) return;
    // A controller was found above, so m_toolchain is not null from here on.
    const ToolContext* context = m_toolchain->GetContext();
    const glm::mat4 pose = controller->GetPoseMatrix();
    const glm::mat4 world = context && context->world ? context->world->TransformMatrix(pose) : pose;
    const glm::vec3 tip = GetControllerTipInProject(*controller);
    // Column 2 is the controller's z axis, carried through the world into the project; it is not
    // normalized, so it keeps any scale of the matrices.
    const glm::vec3 direction = glm::vec3((placement.inverseModel * world)[2]);
    // Keeps a NaN or infinite tracking value out of the stored strokes and away from the peer.
    if (!Finite(tip) || !Finite(direction)) return;
    if (m_drawing) Sample(*drawings, placement, tip, direction);
    DrawPreview(*drawings, world);
    // A release that never reached the tool still ends the stroke.
    if (!IsButtonPressed(controller, KZ::VR::ButtonTrigger) && drawings->GetColorIndex(right) != k_eraser) {
        HandOver(*drawings);
        m_drawing = false;
    }
}

// Needs a toolchain with a controller, which Update has checked before the call. Brush type 0 is
// shown as a textured plane, other types as a cube in the brush colour.
void DrawingToolLogic::DrawPreview(DrawingManager& drawings, const glm::mat4& world) {
    GeometryRenderer* renderer = m_services->geometry;
    if (!renderer) return;
    const glm::vec3 t = GetControllerTipPosition(*m_toolchain->m_controller);
    const float s = m_brushSize;
    const bool right = Right();
    if (drawings.GetBrushType(right) == 0) {
        const glm::ivec3 red(255, 0, 0);
        // Three corners give the plane, 2s wide and s high: for s = 0.02 that is 0.04 by 0.02
        // before any scale in the world matrix. Their w of 0 leaves out the translation, which t
        // supplies instead.
        for (const glm::vec4& corner : {glm::vec4(-s, s / 2, 0, 0), glm::vec4(s, s / 2, 0, 0), glm::vec4(-s, -s / 2, 0, 0)})
            renderer->AddVertexRGB(t + glm::vec3(world * corner), s, red);
        renderer->SetBillboardTexture(drawings.GetBrushTexture(right), {0, 0}, {0, 0});
        renderer->EndTexturedPlanes();
    } else {
        renderer->AddVertexRGB(t, s, drawings.GetBrushColor(right));
        // The cube is a single vertex with a size, so its rotation has to be given separately
        // before the batch ends.
        renderer->SetCubeOrientation(world);
        renderer->EndCubes();
    }
}
