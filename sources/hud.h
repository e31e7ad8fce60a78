#pragma once
// The head-up display as far as notifications, warnings and fades are asked of it: each
// message lasts its given milliseconds, and a fade overlay holds for the frame it was asked
// in. The frame shows the current message among the room's text lines and logs each new
// one; the panels that draw them head-locked come with the GUI toolkit. Frame thread only.
#include <string>

class HUD {
public:
    void ShowNotification(const std::string& text, int milliseconds);
    void ShowWarning(const std::string& text, int milliseconds);
    // 0 (none) to 1 (the view covered), for the current frame.
    void DrawFadeOverlay(float opacity);

    // Counts the messages' time down; the fade of the frame before is over.
    void Update(float seconds);
    // Empty when none is shown.
    const std::string& GetNotification() const { return m_notification; }
    const std::string& GetWarning() const { return m_warning; }
    float GetFadeOpacity() const { return m_fade; }

private:
    std::string m_notification;
    std::string m_warning;
    float m_notificationLeft = 0.0f;
    float m_warningLeft = 0.0f;
    float m_fade = 0.0f;
};
