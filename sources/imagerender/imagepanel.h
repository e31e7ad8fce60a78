#pragma once
// A flat textured picture floating in the VR scene: a texture, a size, a transform, a layer
// and an optional grab handle. Frame thread only.
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace KZ {
class Texture;
}
class InteractiveBox;

// The four corners of a drawn panel: c0 and its neighbours c1 (across the width) and c2
// (across the height); c3 is opposite c0.
struct ImagePanelQuad {
    glm::vec3 c0{0.0f}, c1{0.0f}, c2{0.0f}, c3{0.0f};
};

class ImagePanel {
public:
    ImagePanel();
    ~ImagePanel();
    ImagePanel(const ImagePanel&) = delete;
    ImagePanel& operator=(const ImagePanel&) = delete;

    // Offset added to the transform's translation.
    void SetPosition(const glm::vec3& position) { m_position = position; }
    const glm::vec3& GetPosition() const { return m_position; }
    // Columns C0, C1, C2 are the panel's axes, C3 its base translation.
    void SetTransform(const glm::mat4& transform) { m_transform = transform; }
    const glm::mat4& GetTransform() const { return m_transform; }
    // The longer side of the drawn picture is 0.1 x scale.
    void SetScale(float scale) { m_scale = scale; }
    float GetScale() const { return m_scale; }
    void SetLayer(int layer) { m_layer = layer; }
    int GetLayer() const { return m_layer; }
    void SetName(std::string name) { m_name = std::move(name); }
    const std::string& GetName() const { return m_name; }
    void SetHighlighted(bool highlighted) { m_highlighted = highlighted; }
    bool IsHighlighted() const { return m_highlighted; }
    // Only the ratio of the image size matters.
    void SetTexture(std::shared_ptr<KZ::Texture> texture, glm::vec2 imageSize);
    const std::shared_ptr<KZ::Texture>& GetTexture() const { return m_texture; }
    glm::vec2 GetImageSize() const { return m_imageSize; }
    // Also enables or disables the grab handle, so a hidden panel cannot be grabbed.
    void SetVisible(bool visible);
    bool IsVisible() const { return m_visible; }
    // True makes a new grab handle at the origin (replacing any previous one); false drops
    // it. The owner registers the handle in the object scene.
    void SetInteractive(bool interactive);
    const std::shared_ptr<InteractiveBox>& GetInteractiveObject() const { return m_interactive; }
    // Set by the image arc: true while a drag has turned the arc by less than 5 degrees.
    void SetTapFlag(bool tapped) { m_tapFlag = tapped; }
    bool GetTapFlag() const { return m_tapFlag; }

    // The vector across the drawn picture along C2, from its edge through c2 and c3 to its
    // edge through c0 and c1. Zero for a picture without a size.
    glm::vec3 GetHeightVector() const;
    // The corners the panel is drawn with; false (and no corners) for a picture without a
    // usable size, which is not drawn.
    bool GetQuad(ImagePanelQuad& quad) const;

private:
    glm::vec3 m_position{0.0f};
    glm::mat4 m_transform{1.0f};
    glm::vec2 m_imageSize{0.0f};
    std::shared_ptr<KZ::Texture> m_texture;
    float m_scale = 1.0f;
    bool m_highlighted = false;
    std::shared_ptr<InteractiveBox> m_interactive;
    int m_layer = 0;
    bool m_tapFlag = false;
    bool m_visible = true;
    std::string m_name;
};
