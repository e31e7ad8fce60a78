#include "panels/confirmationprompt.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "kzframework/kzvrworldtransform.h"
#include "materialmanager/primativemeshrenderer.h"

namespace {

const glm::vec4 k_idleColour(0.235f, 0.235f, 0.235f, 0.275f);
// Touched: yes green, no red, the third choice gold.
const glm::vec4 k_touchedColours[ConfirmationPrompt::k_optionCount] = {
    {0.0f, 1.0f, 0.0f, 0.275f}, {1.0f, 0.0f, 0.0f, 0.275f}, {0.87f, 0.70f, 0.34f, 0.275f}};
constexpr float k_iconHalf = 0.03f;

bool IsValidOption(int option) { return option >= 0 && option < ConfirmationPrompt::k_optionCount; }

}  // namespace

ConfirmationPrompt::ConfirmationPrompt(const PanelScene& scene) : m_scene(scene) {
    for (int i = 0; i < k_optionCount; ++i) {
        m_optionObjects[i] = std::make_shared<StaticInteractiveSphere>();
        m_optionObjects[i]->m_enabled = false;
        m_optionObjects[i]->SetOnRelease([this, i] { Choose(i); });
        if (m_scene.objects) m_scene.objects->Add(m_optionObjects[i], PanelAssets::k_objectGroup);
    }
    // Textures need the OpenGL context, which the model factory stands for.
    if (m_scene.materials) {
        m_checkMarkIcon = KZ::TextureManager::GetInstance().GetTexture("checkMark.pvr", true);
        m_crossIcon = KZ::TextureManager::GetInstance().GetTexture("x.pvr", true);
    }
}

ConfirmationPrompt::~ConfirmationPrompt() {
    // The registry drops the spheres once nobody else holds them; until then they are inert.
    for (const std::shared_ptr<StaticInteractiveSphere>& object : m_optionObjects) {
        object->SetOnRelease({});
        object->m_enabled = false;
    }
}

void ConfirmationPrompt::Show(bool keepIcons) {
    m_shown = true;
    m_hasThirdOption = m_icons[2] != nullptr;
    if (!keepIcons) {
        m_icons[0] = m_checkMarkIcon;
        m_icons[1] = m_crossIcon;
    }
}

void ConfirmationPrompt::SetOptionText(int option, const std::string& text) {
    if (!IsValidOption(option)) return;
    m_optionTexts[option] = text;
    m_labelTextures[option] = PanelAssets::RenderLabel(m_scene, text, "Medium", m_labelSizes[option]);
}

void ConfirmationPrompt::SetOptionIcon(int option, std::shared_ptr<KZ::Texture> icon) {
    if (IsValidOption(option)) m_icons[option] = std::move(icon);
}

void ConfirmationPrompt::SetOptionCallback(int option, std::function<void()> callback) {
    if (IsValidOption(option)) m_callbacks[option] = std::move(callback);
}

void ConfirmationPrompt::Choose(int option) {
    // A sphere let go of after the prompt closed, or an option nobody gave a callback, does
    // nothing: the prompt stays for a choice that means something.
    if (!m_shown || !m_callbacks[option]) return;
    // The callback may fill and show the prompt anew: copy it and close first.
    const std::function<void()> callback = m_callbacks[option];
    m_shown = false;
    m_icons[2].reset();
    callback();
}

void ConfirmationPrompt::Update() {
    m_optionObjects[0]->m_enabled = m_shown;
    m_optionObjects[1]->m_enabled = m_shown;
    m_optionObjects[2]->m_enabled = m_shown && m_hasThirdOption;
    if (!m_shown || !m_scene.world) return;
    const glm::vec3 centre = m_scene.world->GetTransformedCenter();
    const glm::mat4 head = m_scene.world->GetCombinedMatrix();
    const glm::vec3 right(head[0]), up(head[1]), back(head[2]), translation(head[3]);
    const glm::vec3 middle = centre + translation - k_distance * glm::normalize(back) - 0.125f * up;
    const float spacing = m_hasThirdOption ? k_spacingThree : k_spacingTwo;
    // Option 2 is drawn first, then 1, then the middle one.
    DrawOption(1, middle - spacing * right, head);
    DrawOption(0, middle + spacing * right, head);
    if (m_hasThirdOption) DrawOption(2, middle, head);
}

void ConfirmationPrompt::DrawOption(int option, const glm::vec3& position, const glm::mat4& head) {
    StaticInteractiveSphere& object = *m_optionObjects[option];
    const bool touched = object.m_hoveredPrimary || object.m_hoveredSecondary;
    if (m_scene.spheres) {
        const float scale = touched ? 1.2f : 1.0f;
        m_scene.spheres->AddInstance(glm::scale(glm::translate(glm::mat4(1.0f), position), glm::vec3(scale)),
                                     touched ? k_touchedColours[option] : k_idleColour);
    }
    object.SetTransform(position, glm::mat4(1.0f));
    GeometryRenderer* geometry = m_scene.geometry;
    if (!geometry) return;
    // The icon: a square facing the user, its corners turned with the head.
    const glm::mat3 turn(head);
    if (m_icons[option]) {
        geometry->SetBillboardTexture(m_icons[option], glm::ivec2(0), glm::ivec2(0));
        const glm::ivec4 white(255);
        geometry->AddVertex(position + turn * glm::vec3(-k_iconHalf, k_iconHalf, 0.0f), 0.0f, white);
        geometry->AddVertex(position + turn * glm::vec3(k_iconHalf, k_iconHalf, 0.0f), 0.0f, white);
        geometry->AddVertex(position + turn * glm::vec3(-k_iconHalf, -k_iconHalf, 0.0f), 0.0f, white);
        geometry->EndTexturedPlanes();
    }
    if (!m_optionTexts[option].empty() && m_labelTextures[option]) {
        geometry->AddVertex(position + turn * glm::vec3(0.0f, -0.1f, 0.0f), 0.0005f, glm::ivec4(255));
        geometry->SetBillboardTexture(m_labelTextures[option], m_labelSizes[option], m_labelSizes[option] / 2);
        geometry->EndBillboards();
    }
}
