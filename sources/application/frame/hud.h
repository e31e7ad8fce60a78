#pragma once
// The head-up display: a message panel (notification, warning with its red icon, or a
// persistent question), the muted-microphone icon, the grab-to-move hint, a progress bar
// and the full-view fade, all queued as textured quads in front of the head through the
// geometry renderer so that every view shows them. Frame thread only; nothing is locked.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

class GeometryRenderer;
namespace KZ {
class Camera;
class GUIElement;
class RenderTarget;
class Texture;
class VRWorldTransform;
}  // namespace KZ

class HUD {
public:
    // A rendered message text and its size in pixels.
    struct MessageTexture {
        std::shared_ptr<KZ::Texture> texture;
        glm::ivec2 size{0};
    };
    // What the display reaches of the session. Empty functions count as "no" and "none".
    struct Services {
        // Monotonic milliseconds; the steady clock when empty.
        std::function<int64_t()> clockMs;
        GeometryRenderer* geometry = nullptr;
        std::function<const KZ::VRWorldTransform*()> world;
        std::function<const KZ::Camera*()> camera;
        // VR is active (the virtual display is in use).
        std::function<bool()> inVR;
        // The local microphone is muted in a session.
        std::function<bool()> muted;
        // White text on `background` (0 to 1) in the "Large" style, sized to the text plus 20
        // pixels each way; the label texture factory's texture.
        std::function<MessageTexture(const std::string& text, const glm::vec4& background)> renderMessage;
        // "warningIconRed.pvr" from the texture manager.
        std::function<std::shared_ptr<KZ::Texture>()> loadWarningIcon;
        // The page and its render target need the OpenGL context.
        bool withOpenGL = false;
    };

    static constexpr float k_defaultMessageScale = 0.0005f;

    explicit HUD(Services services);
    ~HUD();
    HUD(const HUD&) = delete;
    HUD& operator=(const HUD&) = delete;

    // Sizes the render target (with OpenGL) and takes the page "HUDTemplate.xml".
    void Init(const glm::ivec2& size, const glm::ivec2& resolution);
    // The page given directly (tests; or a page loaded elsewhere).
    void SetPage(std::unique_ptr<KZ::GUIElement> page);

    void ShowNotification(const std::string& text, int milliseconds, float scale);
    void ShowNotification(const std::string& text, int milliseconds) {
        ShowNotification(text, milliseconds, k_defaultMessageScale);
    }
    void ShowWarning(const std::string& text, int milliseconds);
    void ShowPersistentNotification(const std::string& text);
    void ShowProgressBar();
    void HideProgressBar();
    void SetProgress(float fraction);

    void PreDrawGUI();
    void Draw();
    void DrawFadeOverlay(float opacity);

    // Readers for the frame and the tests.
    bool IsWarningActive() const;
    bool IsNotificationActive() const;
    bool HasPersistentMessage() const { return m_persistentMessage; }
    bool IsProgressShown() const { return m_progressShown; }
    float GetMessageScale() const { return m_messageScale; }
    glm::ivec2 GetMessageSize() const { return m_messageSize; }
    // The last message text (empty before the first).
    const std::string& GetMessageText() const { return m_messageText; }
    // The pixel the last fade overlay filled, RGBA.
    const uint8_t* GetFadePixel() const { return m_fadePixel; }
    KZ::GUIElement* GetPage() const { return m_gui.get(); }
    // Whether PreDrawGUI rendered the page this frame.
    bool DidRenderPage() const { return m_pageRendered; }

    // The message colours (0 to 1).
    static const glm::vec4 k_notificationBackground;
    static const glm::vec4 k_warningBackground;

private:
    struct Conditions {
        bool inVR = false;
        bool muted = false;
        bool grab = false;
        bool warning = false;
        bool notification = false;
    };
    Conditions Evaluate() const;
    int64_t Now() const;
    void RenderMessage(const std::string& text, const glm::vec4& background);
    void SetElementVisible(const char* name, bool visible);
    void SetProgressValue(float percent);

    Services m_services;
    std::unique_ptr<KZ::RenderTarget> m_renderTarget;
    std::unique_ptr<KZ::GUIElement> m_gui;
    std::shared_ptr<KZ::Texture> m_fadeTexture;
    std::shared_ptr<KZ::Texture> m_warningIcon;
    std::shared_ptr<KZ::Texture> m_messageTexture;
    glm::ivec2 m_messageSize{0};
    int32_t m_savedFramebuffer = 0;
    glm::ivec2 m_resolution{50, 50};
    // Monotonic milliseconds: clock() would count processor time, not time on the wall.
    int64_t m_warningStart = 0;
    int64_t m_notificationStart = 0;
    int32_t m_warningDuration = 0;
    int32_t m_notificationDuration = 0;
    bool m_progressShown = false;
    bool m_persistentMessage = false;
    float m_messageScale = k_defaultMessageScale;
    std::string m_messageText;
    uint8_t m_fadePixel[4] = {0, 0, 0, 0};
    bool m_pageRendered = false;
};
