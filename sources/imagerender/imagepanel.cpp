#include "imagerender/imagepanel.h"

#include <algorithm>
#include <cmath>

#include "interactiveobject/interactiveobject.h"
#include "rendering/kztexture/kztexture.h"

ImagePanel::ImagePanel() = default;
ImagePanel::~ImagePanel() = default;

void ImagePanel::SetTexture(std::shared_ptr<KZ::Texture> texture, glm::vec2 imageSize) {
    m_texture = std::move(texture);
    m_imageSize = imageSize;
}

void ImagePanel::SetVisible(bool visible) {
    m_visible = visible;
    if (m_interactive) m_interactive->m_enabled = visible;
}

void ImagePanel::SetInteractive(bool interactive) {
    if (interactive) {
        m_interactive = std::make_shared<InteractiveBox>();
        m_interactive->SetTransform(glm::vec3(0.0f), glm::mat4(1.0f));
    } else {
        m_interactive.reset();
    }
}

namespace {
// The larger side of the image size; 0 when there is nothing to scale by (no size yet, or a
// size that is not a number), since the sides are divided by it.
float LongerSide(glm::vec2 size) {
    const float m = std::max(size.x, size.y);
    return (m > 0.0f && std::isfinite(m) && std::isfinite(size.x) && std::isfinite(size.y)) ? m : 0.0f;
}
}  // namespace

glm::vec3 ImagePanel::GetHeightVector() const {
    const float m = LongerSide(m_imageSize);
    if (m == 0.0f) return glm::vec3(0.0f);
    return -0.1f * m_scale * (m_imageSize.y / m) * glm::vec3(m_transform[2]);
}

bool ImagePanel::GetQuad(ImagePanelQuad& quad) const {
    const float m = LongerSide(m_imageSize);
    if (m == 0.0f) return false;
    const glm::vec3 c0Axis(m_transform[0]), c1Axis(m_transform[1]), c2Axis(m_transform[2]), c3(m_transform[3]);
    const float s = m_scale;
    const float w = m_imageSize.x / m, h = m_imageSize.y / m;
    // The offset along C1 lifts the picture off its base and does not grow with the scale.
    quad.c0 = m_position + c3 + 0.1f * c1Axis - 0.1f * s * c2Axis - 0.05f * s * w * c0Axis;
    const glm::vec3 a = 0.1f * s * w * c0Axis;
    const glm::vec3 b = 0.1f * s * h * c2Axis;
    quad.c1 = quad.c0 + a;
    quad.c2 = quad.c0 + b;
    quad.c3 = quad.c0 + a + b;
    return true;
}
