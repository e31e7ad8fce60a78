/*
 * Keeps two sets of lines, those wanted and those last drawn, and calls the drawer when their
 * texts differ or no texture exists yet. SetText changes the wanted set; Show compares, redraws if
 * needed, and places the texture as a billboard.
 */
#include "toolchain/controllerdisplay.h"

#include <algorithm>
#include <utility>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztextengine/labeltexturefactory.h"
#include "rendering/kztexture/kztexture.h"
#include "rendering/kzvr/kzvrcontroller.h"
#include "kzframework/kzvrworldtransform.h"

std::shared_ptr<KZ::Texture> DrawDisplayLines(LabelTextureFactory& factory, std::shared_ptr<KZ::Texture> reuse,
                                              const std::vector<DisplayText>& lines, glm::ivec2 size) {
    const KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
    std::vector<LabelTextureFactory::PlacedText> texts;
    texts.reserve(lines.size());
    // Font names are turned into the engine's indices at each drawing, so the layout can hold
    // names alone.
    for (const DisplayText& line : lines)
        texts.push_back({line.text, line.at, engine.GetFontIndex(line.font), line.convert});
    return factory.RenderTexts(std::move(reuse), texts, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), size);
}

ControllerDisplay::ControllerDisplay(std::vector<DisplayText> layout) : m_lines(std::move(layout)) {}

ControllerDisplay::~ControllerDisplay() = default;

// An index past the last line is ignored. Nothing is marked as changed; Show finds out by
// comparing.
void ControllerDisplay::SetText(size_t line, const char* text) {
    if (line < m_lines.size()) m_lines[line].text.assign(text);
}

bool ControllerDisplay::Show(const DisplayDrawer& draw, GeometryRenderer* geometry,
                             const KZ::VR::IController* controller, const KZ::VRWorldTransform* world) {
    bool redrawn = false;
    // Comparing texts is enough, as place, font and flag are fixed at construction. The size test
    // must precede std::equal, which reads as many shown lines as there are wanted ones. A drawer
    // that returns null is asked again at the next Show.
    if (draw && (!m_texture || m_shown.size() != m_lines.size() ||
                 !std::equal(m_lines.begin(), m_lines.end(), m_shown.begin(),
                             [](const DisplayText& a, const DisplayText& b) { return a.text == b.text; }))) {
        m_texture = draw(m_texture, m_lines, glm::ivec2(k_width, k_height));
        m_shown = m_lines;
        redrawn = true;
    }
    if (m_texture && geometry && controller) ShowAbove(m_texture, *geometry, *controller, world);
    return redrawn;
}

void ControllerDisplay::ShowAbove(const std::shared_ptr<KZ::Texture>& texture, GeometryRenderer& geometry,
                                  const KZ::VR::IController& controller, const KZ::VRWorldTransform* world) {
    glm::vec3 at = world ? world->TransformPoint(controller.GetPosition()) : controller.GetPosition();
    const glm::mat4 frame = world ? world->TransformMatrix(controller.GetPoseMatrix()) : controller.GetPoseMatrix();
    // The controller points along its -z.
    at += 0.03f * glm::vec3(frame[1]) + 0.06f * glm::vec3(frame[2]);
    geometry.AddVertex(at, k_size, glm::ivec4(255, 255, 255, 255));
    geometry.SetBillboardTexture(texture, glm::ivec2(k_width, k_height), glm::ivec2(k_width / 2, k_height / 2));
    geometry.EndBillboards();
}
