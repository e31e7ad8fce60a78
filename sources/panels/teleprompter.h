#pragma once
// The presenter's teleprompter: a script of the teleprompter library on a panel that floats at
// a stored place in the scene, turned towards the user, and scrolls at a set speed. The panel
// is a GUI tree ("Teleprompter.xml") drawn into its own target, which the scene shows as a
// textured quad. Hidden until shown; nothing moves while a narration plays. Frame thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "rendering/kztexture/kztexture.h"
#include "panels/teleprompterlayout.h"
#include "panels/teleprompterscroll.h"

class TeleprompterScriptLibrary;
namespace KZ {
class GUIElement;
class GUIScrollWindow;
class GUILabel;
class RenderTarget;
}  // namespace KZ

class Teleprompter {
public:
    static constexpr const char* k_defaultText =
        "To add a new script to the teleprompter, return to the 2D menu and click <b>File > Edit Scripts</b>.";
    static constexpr float k_defaultSpeed = 0.2f;

    struct Services {
        // The scripts; none shows the default text.
        TeleprompterScriptLibrary* library = nullptr;
        // A narration plays (the player's state 2).
        std::function<bool()> narrationPlaying;
        // The point the panel turns to: the VR world transform's centre.
        std::function<glm::vec3()> viewCentre;
        // Queues the panel's textured quad for this frame.
        std::function<void(const TeleprompterCorners&, const KZ::TexturePtr&)> drawQuad;
        // What measures and wraps the texts; null for the text engine.
        TeleprompterFonts* fonts = nullptr;
    };

    explicit Teleprompter(Services services);
    // Keeps the position in the configuration ("teleprompterPosition") and saves it.
    ~Teleprompter();
    Teleprompter(const Teleprompter&) = delete;
    Teleprompter& operator=(const Teleprompter&) = delete;

    // Loads the panel's tree, makes its target (with a current OpenGL context), reads the
    // position, speed and mode from the configuration and shows the library's first script.
    void Init();
    // Reloads when asked or when the library changed, scrolls and queues the panel's quad.
    void Update(float seconds);
    // Draws the tree into the target (shown, with a target only).
    void PreDrawGUI();

    void SetScript(const std::string& name);
    void SetText(const std::string& text);
    // Lays the current script out again; nothing while a plain text is shown.
    void Relayout();
    // The file name of each script of the library, in its order.
    std::vector<std::string> ListScripts() const;
    const std::string& GetScriptName() const { return m_scriptName; }
    void SetShown(bool shown) { m_isShown = shown; }
    bool IsShown() const { return m_isShown; }
    // Takes effect at the next update while shown.
    void SetSingleScript(bool single);
    bool IsSingleScript() const { return m_singleScript; }
    // A position that is not finite is refused.
    void SetPosition(const glm::vec3& position);
    glm::vec3 GetPosition() const { return m_position; }
    // A speed that is not finite is refused.
    void SetScrollSpeed(float speed);
    float GetScrollSpeed() const { return m_scrollSpeed; }
    void ResetScroll() { m_scroll.offset = 0.0f; }
    bool IsAtEnd() const { return m_scroll.IsAtEnd(); }
    bool GetAutoScroll() const { return m_scroll.autoScroll; }
    void ToggleAutoScroll() { m_scroll.autoScroll = !m_scroll.autoScroll; }
    // Manual scrolling while held.
    void SetScrollHeld(bool back, bool forward) {
        m_scroll.backHeld = back;
        m_scroll.forwardHeld = forward;
    }

    const TeleprompterScroll& GetScroll() const { return m_scroll; }
    const TeleprompterLayout& GetLayout() const { return m_layout; }
    // The target's size in pixels.
    int32_t GetTargetWidth() const { return TeleprompterLayout::k_width; }
    int32_t GetTargetHeight() const { return m_layout.targetHeight; }
    const KZ::TexturePtr& GetTexture() const { return m_texture; }

private:
    void LayOut(const std::string& text);
    TeleprompterFonts& Fonts();

    Services m_services;
    std::unique_ptr<TeleprompterFonts> m_ownFonts;
    std::unique_ptr<KZ::RenderTarget> m_frameBuffer;
    std::unique_ptr<KZ::GUIElement> m_root;
    KZ::GUIScrollWindow* m_list = nullptr;
    KZ::GUILabel* m_text = nullptr;
    std::string m_scriptName;
    KZ::TexturePtr m_texture;
    TeleprompterLayout m_layout;
    TeleprompterScroll m_scroll;
    glm::vec3 m_position{0.0f};
    float m_scrollSpeed = k_defaultSpeed;
    bool m_isShown = false;
    bool m_layoutRequested = false;
    bool m_singleScript = false;
    bool m_initialised = false;
};
