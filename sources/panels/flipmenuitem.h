#pragma once
// One quick-action button of the flip menu: a small model inside a translucent sphere with a
// caption. Grabbing the sphere runs the action; the item grows in as the menu opens.
#include <functional>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "panels/panelscene.h"

namespace KZ {
class Model;
}
class InteractiveSphere;

class FlipMenuItem {
public:
    static constexpr float k_radius = 0.045f;
    static inline const glm::vec3 k_offColour{0.235f, 0.235f, 0.235f};
    static inline const glm::vec3 k_onColour{0.87f, 0.70f, 0.34f};
    static inline const glm::vec3 k_mutedColour{1.0f, 0.0f, 0.0f};

    FlipMenuItem(const PanelScene& scene, const std::string& modelPath, const glm::vec3& offset);
    ~FlipMenuItem();
    FlipMenuItem(const FlipMenuItem&) = delete;
    FlipMenuItem& operator=(const FlipMenuItem&) = delete;

    void SetState(bool on);
    bool GetState() const { return m_state; }
    void SetColor(const glm::vec3& colour) { m_color = colour; }
    const glm::vec3& GetColor() const { return m_color; }
    void SetLabel(const std::string& text);
    void SetAction(std::function<void()> action);
    // Placed in the menu's frame `basis` (no translation) around `centre`, scaled by how far
    // the menu is open.
    void UpdateTransform(const glm::mat4& basis, const glm::vec3& centre, float openness);
    void Draw(KZ::Model& model);

    const std::shared_ptr<InteractiveSphere>& GetButton() const { return m_button; }
    KZ::SceneNode* GetModel() const { return m_modelRoot.get(); }
    const glm::mat4& GetWorldTransform() const { return m_worldTransform; }

    // The item's scale at openness u: nothing at the opening threshold, full size 0.1 later.
    static float ScaleAt(float openness);

private:
    PanelScene m_scene;
    std::unique_ptr<KZ::SceneNode> m_modelRoot;
    std::shared_ptr<InteractiveSphere> m_button;
    glm::vec3 m_offset;
    glm::mat4 m_basis{1.0f};
    glm::vec3 m_center{0.0f};
    glm::mat4 m_worldTransform{1.0f};
    std::string m_label;
    std::shared_ptr<KZ::Texture> m_labelTexture;
    glm::ivec2 m_labelSize{0};
    glm::vec3 m_color = k_offColour;
    bool m_state = false;
};
