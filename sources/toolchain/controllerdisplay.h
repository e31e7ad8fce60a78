#pragma once
// The small screen above a hand's controller on which a tool shows a few lines of marked-up
// text (the coordinate readout, the tracer's frame and colour). The session's text engine
// draws the lines into a 150 x 75 texture, again only when a line changed; each frame the
// texture stands as a billboard over the controller. Frame thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

namespace KZ {
class Texture;
class VRWorldTransform;
namespace VR {
class IController;
}
}  // namespace KZ
class GeometryRenderer;
class LabelTextureFactory;

// One line: its text, where its first baseline starts (pixels from the top left), its font
// style's name and the text engine's conversion flag.
struct DisplayText {
    std::string text;
    glm::vec2 at{0.0f};
    std::string font;
    bool convert = false;
};

// Draws the lines into `reuse` (a new texture when null) and returns it; null without a
// text engine.
using DisplayDrawer = std::function<std::shared_ptr<KZ::Texture>(std::shared_ptr<KZ::Texture> reuse,
                                                                 const std::vector<DisplayText>& lines, glm::ivec2 size)>;

// The lines drawn by the text engine as a display shows them: white on black, each in its
// named font style, into `reuse` (a new texture when null).
std::shared_ptr<KZ::Texture> DrawDisplayLines(LabelTextureFactory& factory, std::shared_ptr<KZ::Texture> reuse,
                                              const std::vector<DisplayText>& lines, glm::ivec2 size);

class ControllerDisplay {
public:
    static constexpr int k_width = 150;
    static constexpr int k_height = 75;
    static constexpr float k_size = 0.04f;

    // The lines' places, fonts and flags; their texts start empty.
    explicit ControllerDisplay(std::vector<DisplayText> layout);
    ~ControllerDisplay();

    // Sets a line's text for the next Show (no allocation once the line has been as long).
    void SetText(size_t line, const char* text);
    const std::vector<DisplayText>& GetLines() const { return m_lines; }
    // Redraws the texture when a line changed since the last drawing, then shows it above
    // the controller. True when it was redrawn.
    bool Show(const DisplayDrawer& draw, GeometryRenderer* geometry, const KZ::VR::IController* controller,
              const KZ::VRWorldTransform* world);
    // The lines the texture shows and the texture (null before the first drawing).
    const std::vector<DisplayText>& GetShown() const { return m_shown; }
    const std::shared_ptr<KZ::Texture>& GetTexture() const { return m_texture; }

    // A display texture as a billboard over the controller: above the body behind the touch
    // pad, where the user's eye meets it.
    static void ShowAbove(const std::shared_ptr<KZ::Texture>& texture, GeometryRenderer& geometry,
                          const KZ::VR::IController& controller, const KZ::VRWorldTransform* world);

private:
    std::vector<DisplayText> m_lines;
    std::vector<DisplayText> m_shown;
    std::shared_ptr<KZ::Texture> m_texture;
};
