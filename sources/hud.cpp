/*
 * Keeps each message with a countdown in seconds that Update runs down; the fade is cleared by
 * every Update and has to be asked for again after it.
 */
#include "hud.h"

#include <algorithm>
#include <cmath>

#include "kzframework/kzassert.h"

void HUD::ShowNotification(const std::string& text, int milliseconds) {
    m_notification = text;
    m_notificationLeft = std::max(0, milliseconds) / 1000.0f;
    Print(LogInfo, "HUD: %s", text.c_str());
}

void HUD::ShowWarning(const std::string& text, int milliseconds) {
    m_warning = text;
    m_warningLeft = std::max(0, milliseconds) / 1000.0f;
    Print(LogWarning, "HUD: %s", text.c_str());
}

void HUD::DrawFadeOverlay(float opacity) { m_fade = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 0.0f; }

void HUD::Update(float seconds) {
    // A negative or non-finite frame time counts as zero, so NaN cannot get into the countdowns.
    const float d = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    if ((m_notificationLeft -= d) <= 0.0f) m_notification.clear();
    if ((m_warningLeft -= d) <= 0.0f) m_warning.clear();
    m_fade = 0.0f;
}
