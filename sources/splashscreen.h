#pragma once
// The start-up splash: "SplashScreen.png" centred on the primary monitor while the engine
// starts. Without the image (none ships yet) there is no window, only the log lines.
class SplashScreen {
public:
    SplashScreen();
    ~SplashScreen();
    SplashScreen(const SplashScreen&) = delete;
    SplashScreen& operator=(const SplashScreen&) = delete;

    void Show();
    // Logs once.
    void Hide();
    bool HasImage() const { return m_hasImage; }

private:
    bool m_hasImage = false;
    bool m_shown = false;
};
