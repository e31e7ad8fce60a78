#pragma once
// The tablet's screen: the GUI tree of "TabletMenu.xml" (tabs, statistics pages, whiteboard)
// and the target it is drawn into, which the tablet's model shows on its "Screen" node. The
// tree's controls hear the tablet's pointers under their own event mask. Without a window
// (tests) the tree still loads and keeps its looks; only drawing needs the context.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "rendering/kztexture/kztexture.h"

namespace KZ {
class EventManager;
class GUIElement;
class Mesh;
class RenderTarget;
class Shader;
}  // namespace KZ

class TabletScreen {
public:
    // The event mask of the tablet's controls: pointer moves and presses sent with it reach
    // this tree only.
    static constexpr uint8_t k_eventMask = 64;
    static constexpr const char* k_tabs[3] = {"Histogram", "Colocalization", "Whiteboard"};
    // The check colour of the colocalisation options.
    static constexpr glm::vec4 k_optionColour{0.298f, 0.616f, 0.741f, 1.0f};

    TabletScreen();
    ~TabletScreen();
    TabletScreen(const TabletScreen&) = delete;
    TabletScreen& operator=(const TabletScreen&) = delete;

    // Loads the layout and fills the channel choices; with a current OpenGL context also the
    // target (`size` pixels), the pointer dot and its program. False when the layout is missing.
    bool Load(const glm::ivec2& size, const glm::ivec2& textScreenSize);
    // The controls hear pointers sent with k_eventMask on `events`.
    void RegisterEvents(KZ::EventManager& events);
    void UnregisterEvents();

    // All tabs unselected and all pages hidden; then the named tab selected and its page shown.
    void ShowTab(const std::string& name);
    // `codePage`: the text is in the local 8-bit code page (false: UTF-8).
    void SetLabel(const std::string& name, const std::string& text, bool codePage);
    void SetHistogram(const std::vector<glm::vec4>& bins, const glm::mat4& channelColours);
    // Both channel choices select `selected` and offer the first `channels` options (0: none).
    void OfferChannels(int channels, const glm::ivec2& selected);
    // The board's texture on the "Whiteboard" element.
    void SetBoardTexture(const KZ::TexturePtr& texture);

    void Update(float seconds);
    // Draws the tree and the pointer dots of `cursors` (GUI units; (-1, -1) none) into the target.
    void Draw(const std::array<glm::vec2, 2>& cursors);
    // The target's colour texture; null before the first draw or without a window.
    KZ::TexturePtr GetTexture() const;
    glm::ivec2 GetSize() const { return m_size; }
    // Pixels of the target as last drawn, RGBA8 rows top first (empty without a window).
    bool ReadPixels(std::vector<uint8_t>& out) const;

    KZ::GUIElement* GetRoot() const { return m_root.get(); }
    KZ::GUIElement* Find(const std::string& name) const;

private:
    void DrawCursor(const glm::vec2& cursor);

    std::unique_ptr<KZ::GUIElement> m_root;
    std::unique_ptr<KZ::RenderTarget> m_target;
    std::shared_ptr<KZ::Mesh> m_quad;
    KZ::TexturePtr m_pointerTexture;
    KZ::Shader* m_spriteShader = nullptr;
    glm::ivec2 m_size{780, 520};
    glm::ivec2 m_textScreenSize{72, 72};
    bool m_drawn = false;
};
