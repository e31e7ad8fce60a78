#pragma once
// One pressable 3D button of the podium: a small sphere the controller presses, drawn as an
// instance of the podium's button model (or as a plain sphere) at a place on one of the
// podium's arcs, with an optional text label above it. Frame thread only.
#include <functional>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace KZ {
class SceneNode;
class Texture;
}  // namespace KZ
class StaticInteractiveSphere;
struct PodiumServices;

class PodiumButton {
public:
    // The names of the button model's parts that carry the per-instance colours.
    static constexpr const char* k_sphereNode = "Sphere";
    static constexpr const char* k_cylinderNode = "Cylinder";
    static constexpr const char* k_cylinderNode2 = "Cylinder.001";

    // `buttonModel` (not owned) may be null: the button is then drawn as a sphere.
    PodiumButton(const PodiumServices* services, KZ::SceneNode* buttonModel);
    ~PodiumButton();
    PodiumButton(const PodiumButton&) = delete;
    PodiumButton& operator=(const PodiumButton&) = delete;

    // Measures and renders the text at the label size, white on transparent.
    void SetLabel(const std::string& text, const std::string& font);
    // Runs when a controller presses the button.
    void SetAction(std::function<void()> action);
    // Places the sphere and queues the model instance (or sphere) and the label.
    void Update(const glm::vec3& podiumPosition);
    // Visible, and its sphere pressable.
    void SetShown(bool shown);

    const std::shared_ptr<StaticInteractiveSphere>& GetSphere() const { return m_sphere; }
    const std::string& GetLabelText() const { return m_labelText; }

    std::shared_ptr<StaticInteractiveSphere> m_sphere;
    std::shared_ptr<KZ::Texture> m_labelTexture;
    glm::ivec2 m_labelExtent{0};
    glm::vec4 m_color{1.0f, 0.0f, 0.0f, 1.0f};
    // Arc angle in degrees, arc radius in metres, unused; a world position when absolute.
    glm::vec3 m_place{0.0f};
    glm::mat4 m_matrix{1.0f};
    bool m_labelled = false;
    bool m_visible = false;
    bool m_absolute = false;
    bool m_hasModel = true;
    KZ::SceneNode* m_buttonModel = nullptr;
    float m_size = 0.03f;

private:
    const PodiumServices* m_services;
    std::string m_labelText;
};

namespace PodiumLabels {
// Renders `text` in `font` at the label target size of 72 x 72; `extent` gets its pixel
// size. Without a label factory or fonts the texture is empty.
std::shared_ptr<KZ::Texture> Render(const PodiumServices& services, const std::string& text, const std::string& font,
                                    glm::ivec2& extent);
}  // namespace PodiumLabels
