/*
 * Turns a button's arc place or world position into the transform of its pressable sphere and
 * queues what is drawn there. Update appends one instance to a button model that several buttons
 * can share, or queues a plain sphere, and then adds a billboard for the label. It never empties
 * the shared model, so the model's matrices and colours must be cleared before the first button of
 * a frame is updated. The label texture comes from PodiumLabels::Render, which borrows the shared
 * text engine for a moment.
 */
#include "podium/podiumbutton.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactiveobject.h"
#include "rendering/kzscene/kzscenenode.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztextengine/labeltexturefactory.h"
#include "rendering/kztexture/kztexture.h"
#include "podium/podiumservices.h"

namespace {

constexpr float k_degreesToRadians = 0.0174533f;
constexpr float k_buttonRadius = 0.045f;
const char* const k_colouredParts[] = {PodiumButton::k_sphereNode, PodiumButton::k_cylinderNode,
                                       PodiumButton::k_cylinderNode2};

}  // namespace

namespace PodiumLabels {

std::shared_ptr<KZ::Texture> Render(const PodiumServices& services, const std::string& text, const std::string& font,
                                    glm::ivec2& extent) {
    // Zero is the answer when the engine is not initialised. Without a label factory the text is
    // still measured, so the extent can be set while the texture stays null.
    extent = glm::ivec2(0);
    KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
    if (!engine.IsInitialised())
        return nullptr;
    // Labels are measured and rendered at a fixed target size, whatever the window's.
    const std::array<int32_t, 2> previous = engine.GetScreenSize();
    // The engine is one shared instance: its previous size must be put back before returning, or
    // later text would be laid out for a 72 x 72 target.
    engine.SetScreenSize(72, 72);
    const int32_t style = engine.GetFontIndex(font);
    const std::array<int32_t, 2> size = engine.MeasureText(text, {255, 255, 255, 255}, style);
    extent = glm::ivec2(size[0], size[1]);
    std::shared_ptr<KZ::Texture> texture;
    if (services.labels && extent.x > 0 && extent.y > 0)
        texture = services.labels->GetLabelTexture(text, glm::vec4(255.0f), glm::vec4(0.0f), style, extent, true);
    engine.SetScreenSize(previous[0], previous[1]);
    return texture;
}

}  // namespace PodiumLabels

PodiumButton::PodiumButton(const PodiumServices* services, KZ::SceneNode* buttonModel)
    : m_sphere(std::make_shared<StaticInteractiveSphere>()), m_buttonModel(buttonModel), m_services(services) {
    m_sphere->SetRadius(k_buttonRadius);
    if (!m_buttonModel)
        return;
    for (const char* name : k_colouredParts) {
        if (KZ::SceneNode* part = m_buttonModel->FindChild(name)) {
            // Each button adds one more copy of the part's first matrix, alongside the one
            // instance it pushes on the model in Update.
            const glm::mat4 own = part->m_localMatrix.empty() ? glm::mat4(1.0f) : part->m_localMatrix.front();
            part->m_localMatrix.push_back(own);
            part->MarkDirty();
        }
    }
}

PodiumButton::~PodiumButton() = default;

void PodiumButton::SetLabel(const std::string& text, const std::string& font) {
    m_labelText = text;
    m_labelTexture = PodiumLabels::Render(*m_services, text, font, m_labelExtent);
}

void PodiumButton::SetAction(std::function<void()> action) { m_sphere->SetOnGrab(std::move(action)); }

void PodiumButton::SetShown(bool shown) {
    m_visible = shown;
    m_sphere->m_enabled = shown;
}

void PodiumButton::Update(const glm::vec3& podiumPosition) {
    if (!m_visible)
        return;
    const glm::vec3 c0(m_matrix[0]), c1(m_matrix[1]), c2(m_matrix[2]), c3(m_matrix[3]);
    const float angle = m_place.x * k_degreesToRadians;
    const float radius = m_place.y;
    // Turns the first axis about the third. With an identity matrix and a place of 90 degrees and
    // 0.7, dir is the second axis, and the button lands 0.7 - 0.6 = 0.1 along it from the podium.
    const glm::vec3 dir = glm::angleAxis(angle, c2) * c0;
    glm::vec3 pos = c3 - 0.6f * c1 + podiumPosition + radius * dir;
    glm::vec3 labelPosition = c3 + 0.05f * c2 - 0.6f * c1 + podiumPosition + radius * dir;
    if (m_absolute) {
        // The matrix is a hand's: only its axes orient the button, the place is its position.
        glm::mat4 rotation = m_matrix;
        rotation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        m_sphere->SetTransform(m_place, rotation);
        pos = m_place;
        labelPosition = 0.025f * c1 + m_place;
    } else {
        m_sphere->SetTransform(pos, glm::mat4(1.0f));
    }

    GeometryRenderer* geometry = m_services->geometry;
    if (m_hasModel && m_buttonModel) {
        m_buttonModel->MarkDirty();
        // One matrix here goes with one colour per part below, so both lists grow by one for each
        // drawn button.
        m_buttonModel->m_localMatrix.push_back(glm::mat4(m_matrix[0], m_matrix[1], m_matrix[2], glm::vec4(pos, 1.0f)));
        for (const char* name : k_colouredParts) {
            KZ::SceneNode* part = m_buttonModel->FindChild(name);
            if (!part || part->m_renderProxies.empty())
                continue;
            // Comparing pointers is enough, because name is read from this same array. Only the
            // first part takes the button's colour; the others stay white.
            part->m_renderProxies.front().AddColor(name == k_colouredParts[0] ? m_color : glm::vec4(1.0f));
        }
    } else if (!m_hasModel && geometry) {
        geometry->AddVertex(pos, m_size, glm::ivec4(m_color * 255.0f));
        geometry->EndSpheres();
    }

    if (m_labelled && geometry) {
        geometry->AddVertex(labelPosition, 0.0005f, glm::ivec4(255));
        geometry->SetBillboardTexture(m_labelTexture, m_labelExtent, m_labelExtent / 2);
        geometry->EndBillboards();
    }
}
