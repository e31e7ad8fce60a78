/*
 * Turns touches on the pad into a dial value and shows that value on the controller model. Touch
 * and untouch only record state; the per-frame update waits out the rest delay, captures the
 * finger's direction once and then advances the dial, and drawing writes the dial's angles into
 * two model nodes. Those nodes and their rest matrices are found when the hand is set, so until
 * then drawing moves neither.
 */
#include "toolchain/components/meshcorrectortool/meshcorrectortoolscene.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "rendering/kzscene/kzscenenode.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "toolchain/buttonstates.h"
#include "toolchain/swipecontrolcomponent.h"
#include "toolchain/toolchain.h"

MeshCorrectorToolScene::MeshCorrectorToolScene(Toolchain* toolchain) : DefaultToolScene(toolchain) {
    m_dial.inertia = {true, true};
    m_dial.wrap = true;
}

void MeshCorrectorToolScene::Init(const pugi::xml_node& element) {
    DefaultToolScene::Init(element);
    // Side 0 has 4 detents, side 1 has 50. The starting detent 25 means a cut radius of (25 + 1) ×
    // 0.0008 = 0.0208.
    m_dial.steps = {4, 50};
    m_dial.inertia = {true, false};
    m_dial.wrap = true;
    // Half-way through detent 25 of side 1, the side the tool works with.
    m_dial.value = {0.0f, 51.0f * 3.14159265f / 50.0f};
    m_dial.selectedChannel = (m_dial.activeChannel + 1) % 2;
    // Turning the dial must not also swipe between tools.
    m_dial.listener = [this] {
        if (SwipeControlComponent* swipe = m_toolchain ? m_toolchain->GetSwipeControl() : nullptr) swipe->CancelSwipe();
    };
}

void MeshCorrectorToolScene::SetHand(bool right) {
    DefaultToolScene::SetHand(right);
    KZ::SceneNode* model = GetControllerModel();
    // A model without these nodes shows the dial on nothing.
    m_trackpad = model ? model->FindChild("trackpad") : nullptr;
    m_arrow = model ? model->FindChild("arrow") : nullptr;
    // The dial turns each node about its own rest placement.
    auto rest = [](KZ::SceneNode* node) {
        return node && !node->m_localMatrix.empty() ? node->m_localMatrix.front() : glm::mat4(1.0f);
    };
    m_trackpadRest = rest(m_trackpad);
    m_arrowRest = rest(m_arrow);
}

bool MeshCorrectorToolScene::OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    if (button == KZ::VR::ButtonPad) {
        m_touching = std::move(controller);
        m_touchTimer = 0.0f;
        m_captured = false;
    }
    return false;
}

bool MeshCorrectorToolScene::OnButtonUntouch(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    if (button == KZ::VR::ButtonPad) {
        m_touching.reset();
        m_captured = false;
        m_touchTimer = 0.0f;
        m_dial.touched = false;
    }
    return false;
}

void MeshCorrectorToolScene::Update(float dt) {
    const ToolContext* context = m_toolchain ? m_toolchain->GetContext() : nullptr;
    // Without an open project the touch timer and the dial both stand still.
    if (context && context->currentProject && !context->currentProject()) return;
    // The timer stops once captured, so the starting direction is taken once per touch. With
    // updates of 0.125 s it reads 0.125, 0.25, then 0.375, which passes 0.3 on the third.
    if (!m_captured && m_touching) m_touchTimer += dt;
    if (m_touchTimer > k_touchDelay && m_touching) {
        // The finger has rested: from now on the dial follows it.
        m_dial.touched = true;
        glm::vec2 pad(0.0f);
        if (auto* hand = dynamic_cast<KZ::VR::IHandController*>(m_touching.get()); hand && !hand->GetAxes().empty())
            pad = hand->GetAxes().front();
        const float length = glm::length(pad);
        // A finger at the very centre has no usable direction, and normalising it would divide by
        // almost zero.
        m_dial.lastDirection = length > 0.001f ? pad / length : pad;
        m_captured = true;
        m_touchTimer = 0.0f;
    }
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    // A click of the pad never turns the dial.
    if (!IsButtonPressed(controller, KZ::VR::ButtonPad)) TrackpadDial2::Update(m_dial, controller, dt);
}

void MeshCorrectorToolScene::DrawController(const KZ::VR::IController& controller) {
    const glm::mat4 flip = glm::rotate(glm::mat4(1.0f), m_dial.flipAngle, glm::vec3(1.0f, 0.0f, 0.0f));
    const int side = m_dial.activeChannel == 1 ? 1 : 0;
    // A half-turn flip about x reverses rotation about z, so side 1 takes the negative angle to
    // turn the same way as side 0.
    const float angle = side == 1 ? -m_dial.value[1] : m_dial.value[0];
    const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0.0f, 0.0f, 1.0f));
    auto place = [](KZ::SceneNode* node, const glm::mat4& local) {
        if (!node) return;
        if (node->m_localMatrix.empty())
            node->m_localMatrix.push_back(local);
        else
            node->m_localMatrix.front() = local;
        node->MarkDirty();
    };
    // Read right to left: turn about the node's own z axis, flip, then rest placement. Starting
    // from the rest matrix each time keeps angles from adding up over frames. The arrow flips but
    // does not turn.
    place(m_trackpad, m_trackpadRest * flip * turn);
    place(m_arrow, m_arrowRest * flip);
    DefaultToolScene::DrawController(controller);
}
