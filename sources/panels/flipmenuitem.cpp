/*
 * Places one button in the menu's frame and draws its caption, model and sphere from that stored
 * placement, so UpdateTransform has to run before Draw whenever the menu moves or opens further.
 * The setters only change state that the next Draw reads, while the grab action is kept by the
 * shared sphere. A missing renderer, camera or model skips just its own part of the drawing.
 */
#include "panels/flipmenuitem.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "rendering/kzscene/kzmodel.h"
#include "rendering/kzscene/kzscenenode.h"
#include "rendering/kztexture/kztexture.h"
#include "materialmanager/primativemeshrenderer.h"

namespace {

constexpr float k_sphereAlpha = 0.275f;

// Recurses through the whole subtree, so nested parts take the same colour.
void ColourAll(KZ::SceneNode& node, const glm::vec4& colour) {
    for (KZ::RenderProxy& proxy : node.m_renderProxies) proxy.SetColor(colour);
    for (int i = 0; i < node.GetChildCount(); ++i) ColourAll(*node.GetChild(i), colour);
}

}  // namespace

FlipMenuItem::FlipMenuItem(const PanelScene& scene, const std::string& modelPath, const glm::vec3& offset)
    : m_scene(scene), m_button(std::make_shared<InteractiveSphere>()), m_offset(offset) {
    m_modelRoot = PanelAssets::LoadModel(m_scene, modelPath);
    m_button->SetRadius(k_radius);
    // No method of this class enables the sphere; whoever wants it grabbable does so through
    // GetButton.
    m_button->m_enabled = false;
    if (m_scene.objects) m_scene.objects->Add(m_button, PanelAssets::k_objectGroup);
}

FlipMenuItem::~FlipMenuItem() {
    // The registry drops the sphere once nobody else holds it; until then it is inert.
    m_button->SetOnGrab({});
    m_button->m_enabled = false;
}

// Overwrites a colour given by SetColor, so a special colour has to be set after the state.
void FlipMenuItem::SetState(bool on) {
    m_state = on;
    m_color = on ? k_onColour : k_offColour;
}

void FlipMenuItem::SetLabel(const std::string& text) {
    m_label = text;
    m_labelTexture = PanelAssets::RenderLabel(m_scene, text, "ControllerLabel", m_labelSize);
}

void FlipMenuItem::SetAction(std::function<void()> action) { m_button->SetOnGrab(std::move(action)); }

float FlipMenuItem::ScaleAt(float openness) { return std::clamp((openness - 0.8f) * 10.0f, 0.0f, 1.0f); }

void FlipMenuItem::UpdateTransform(const glm::mat4& basis, const glm::vec3& centre, float openness) {
    m_basis = basis;
    m_center = centre;
    const glm::vec3 position = glm::vec3(basis * glm::vec4(m_offset, 1.0f)) + centre;
    // The sphere is placed with the unscaled frame; the growth goes into m_worldTransform alone.
    m_button->SetTransform(position, basis);
    glm::mat4 placed = basis;
    placed[3] = glm::vec4(position, 1.0f);
    m_worldTransform = glm::scale(placed, glm::vec3(ScaleAt(openness)));
}

void FlipMenuItem::Draw(KZ::Model& model) {
    const glm::vec3 position = glm::vec3(m_basis * glm::vec4(m_offset, 1.0f)) + m_center;
    if (!m_label.empty() && m_labelTexture && m_scene.geometry) {
        const glm::vec3 at = position + 0.04f * glm::vec3(m_basis[1]) - 0.02f * glm::vec3(m_basis[2]);
        m_scene.geometry->AddVertex(at, 0.0005f, glm::ivec4(255));
        m_scene.geometry->SetBillboardTexture(m_labelTexture, m_labelSize, m_labelSize / 2);
        m_scene.geometry->EndBillboards();
    }
    if (m_modelRoot && m_scene.camera) {
        // Replaces the whole list, so repeated draws do not pile up matrices.
        m_modelRoot->m_localMatrix.assign(1, m_worldTransform);
        m_modelRoot->MarkDirty();
        for (int i = 0; i < m_modelRoot->GetChildCount(); ++i)
            ColourAll(*m_modelRoot->GetChild(i), glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
        model.SetRootNode(m_modelRoot.get());
        model.Draw(*m_scene.camera);
    }
    if (m_scene.spheres) {
        const bool touched = m_button->m_hoveredPrimary || m_button->m_hoveredSecondary;
        // Brightens under either hand; components may pass 1, as 0.87 * 1.5 = 1.305.
        const glm::vec3 rgb = touched ? m_color * 1.5f : m_color;
        m_scene.spheres->AddInstance(m_worldTransform, glm::vec4(rgb, k_sphereAlpha));
    }
}
