/*
 * Keeps the chosen marker colour and draws a small text plate at the controller. While a project
 * is open, Update has the two lines built on each frame, but a new texture is requested only when
 * their joined text has changed.
 */
#include "toolchain/components/meshreviewtool/meshreviewtoolscene.h"

#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzvrworldtransform.h"
#include "toolchain/toolchain.h"

MeshReviewToolScene::MeshReviewToolScene(Toolchain* toolchain, std::shared_ptr<const MeshToolServices> services)
    : DefaultToolScene(toolchain), m_services(services ? std::move(services) : std::make_shared<MeshToolServices>()) {}

// An index outside 0 to 3, such as -1 or 4, gives an empty string.
std::string MeshReviewToolScene::GetActionName(int32_t index) {
    static const char* const k_names[4] = {"Count", "Delete", "Move", "Change"};
    return index >= 0 && index < 4 ? k_names[index] : std::string();
}

std::array<std::string, 2> MeshReviewToolScene::DisplayLines() const {
    std::array<std::string, 2> lines;
    lines[0] = "Action: <c#a0a010ff>" + GetActionName(m_actionIndex) + "</c>";
    lines[1] = m_colorIndex == 7 ? "<c#aa2222ff>ERASER MODE</c>"
                                 : "Color: <c#a0a010ff>" + CountingPointManager::GetColorNameByID(GetColorIndex()) + "</c>";
    return lines;
}

void MeshReviewToolScene::Update(float) {
    if (!m_services->currentProject || !m_services->currentProject()) return;
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    if (controller) RenderDisplay(*controller);
}

void MeshReviewToolScene::RenderDisplay(const KZ::VR::IController& controller) {
    GeometryRenderer* geometry = m_services->geometry;
    if (!geometry || !m_services->label) return;
    const std::array<std::string, 2> lines = DisplayLines();
    const std::string text = lines[0] + "<n>" + lines[1];
    // The null test makes a failed label request repeat on the next frame, although the text is
    // the same.
    if (!m_display || text != m_displayText) {
        m_display = m_services->label(text, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), "Small",
                                      glm::ivec2(k_displayWidth, k_displayHeight));
        m_displayText = text;
    }
    if (!m_display) return;
    const KZ::VRWorldTransform* world = m_services->world;
    // The services' transform comes first, then the one from the tool's context; with neither, the
    // controller's own coordinates are used as they are.
    if (!world && m_toolchain && m_toolchain->GetContext()) world = m_toolchain->GetContext()->world;
    glm::vec3 at = world ? world->TransformPoint(controller.GetPosition()) : controller.GetPosition();
    // Columns 1 and 2 of this matrix are the controller's y and z axes, so the offset below turns
    // with the hand. The position and the matrix must go through the same transform, or the plate
    // would drift off the controller.
    const glm::mat4 frame = world ? world->TransformMatrix(controller.GetPoseMatrix()) : controller.GetPoseMatrix();
    // Above the body behind the touch pad, where the user's eye meets the controller; the
    // controller points along its -z.
    at += 0.03f * glm::vec3(frame[1]) + 0.06f * glm::vec3(frame[2]);
    geometry->AddVertex(at, k_displaySize, glm::ivec4(255, 255, 255, 255));
    // The last argument is half the picture in whole pixels: 150 / 2 = 75 and 75 / 2 = 37.
    geometry->SetBillboardTexture(m_display, glm::ivec2(k_displayWidth, k_displayHeight),
                                  glm::ivec2(k_displayWidth / 2, k_displayHeight / 2));
    geometry->EndBillboards();
}
