/*
 * Draws a line from a point on a controller to a text billboard beside it.
 * DrawTutorialButtonLabels goes through a fixed table and hands each entry whose flag the tutorial
 * has set to DrawButtonLabel. That function works out both ends of the line in world space, then
 * queues the line and after it the billboard in the geometry renderer.
 */
#include "toolchain/buttonlabel.h"

#include <algorithm>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzvrworldtransform.h"
#include "tutorial/tutorial.h"

namespace {

constexpr float k_lineWidth = 0.003f;
// Scene units per pixel of the label's longer side.
constexpr float k_labelPixel = 0.0005f;
constexpr float k_side = 0.07f;
constexpr float k_out = 0.05f;
constexpr float k_up = 0.05f;

// The flag is the tutorial variable that switches the label on; the offset is in the controller's
// own frame.
struct TutorialButton {
    const char* flag;
    glm::vec3 offset;
    const char* text;
};
constexpr TutorialButton k_tutorialButtons[] = {
    {"TriggerButton", {0.0f, -0.045f, 0.05f}, "Trigger button"},
    {"MenuButton", {0.0f, 0.01f, 0.015f}, "Menu button"},
    {"GripButton", {0.025f, -0.02f, 0.09f}, "Grip button"},
};
// At k_labelPixel the longer side, 350 pixels, comes to 0.175 scene units.
constexpr std::array<int32_t, 2> k_tutorialLabelSize{350, 70};
constexpr glm::ivec4 k_tutorialLabelColour{80, 80, 80, 255};

}  // namespace

void DrawButtonLabel(const ControllerLabelServices& services, const KZ::VR::IController& controller, const glm::vec3& offset,
                     const std::array<int32_t, 2>& size, const std::string& text, const glm::ivec4& colour) {
    if (!services.geometry) return;
    const KZ::VRWorldTransform* world = services.world;
    const glm::vec3 position = world ? world->TransformPoint(controller.GetPosition()) : controller.GetPosition();
    glm::mat4 frame = world ? world->TransformMatrix(controller.GetOrientation()) : controller.GetOrientation();
    // Overwrites the translation column, so the frame's origin is the controller's position
    // whatever translation the matrix carried.
    frame[3] = glm::vec4(position, 1.0f);
    const glm::vec3 anchor(frame * glm::vec4(offset, 1.0f));
    // Away from the world's centre and a quarter turn about the vertical (z): the label stands
    // beside the hand as seen from the centre.
    const glm::vec3 centre = world ? world->GetTransformedCenter() : glm::vec3(0.0f);
    glm::vec3 direction = centre - position;
    const float length = glm::length(direction);
    // A controller exactly at the centre has no direction; zero avoids a division by zero, and the
    // label then sits k_up straight above the anchor.
    direction = length > 0.0f ? direction / length : glm::vec3(0.0f);
    // Dropping z keeps the sideways shift horizontal: a direction of (1, 0, 0) gives (0, 1). A
    // vertical direction gives zero, hence the second length check.
    glm::vec2 side(-direction.y, direction.x);
    const float sideLength = glm::length(side);
    side = sideLength > 0.0f ? side / sideLength : glm::vec2(0.0f);
    const glm::vec3 label = anchor + k_side * glm::vec3(side, 0.0f) + k_out * direction + glm::vec3(0.0f, 0.0f, k_up);
    GeometryRenderer& geometry = *services.geometry;
    geometry.AddVertex(anchor, k_lineWidth, colour);
    geometry.AddVertex(label, k_lineWidth, colour);
    geometry.EndPointLineStrip();
    // Colour channels go from 0..255 to 0..1 here, so 80 becomes about 0.31.
    const std::shared_ptr<KZ::Texture> texture =
        services.buttonTexture ? services.buttonTexture(text, glm::vec4(colour) / 255.0f, size) : nullptr;
    geometry.SetBillboardTexture(texture, glm::ivec2(size[0], size[1]), glm::ivec2(size[0] / 2, size[1] / 2));
    // Our billboards multiply their texture by the vertex colour: white keeps the label's own.
    geometry.AddVertex(label, k_labelPixel * static_cast<float>(std::max({size[0], size[1], 1})), glm::ivec4(255));
    geometry.EndBillboards();
}

void DrawTutorialButtonLabels(const ControllerLabelServices& services, const KZ::VR::IController& controller,
                              const Tutorial* tutorial) {
    if (!tutorial || !tutorial->IsRunning()) return;
    for (const TutorialButton& button : k_tutorialButtons)
        if (tutorial->GetVar(button.flag))
            DrawButtonLabel(services, controller, button.offset, k_tutorialLabelSize, button.text, k_tutorialLabelColour);
}
