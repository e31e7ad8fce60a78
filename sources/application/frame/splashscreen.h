#pragma once
// The start-up splash: "SplashScreen.png" from the resources in an undecorated window in the
// middle of the primary screen's work area, with per-pixel transparency, while the engine
// starts. Only 8-bit RGB and RGBA pictures are shown; any other picture, a damaged one or no
// display means no splash, silently. One splash at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "application/frame/splashimage.h"

namespace Platform::X11 {
class SplashWindow;
}

class SplashScreen {
public:
    using Image = SplashImage;
    using DecodeResult = SplashImageResult;

    // Reads "SplashScreen.png" from the resources and makes the window.
    SplashScreen();
    // The same from the bytes of a PNG file.
    explicit SplashScreen(const std::string& png);
    ~SplashScreen();
    SplashScreen(const SplashScreen&) = delete;
    SplashScreen& operator=(const SplashScreen&) = delete;

    void Show();
    void Hide();
    bool IsLoaded() const { return m_loaded; }
    bool IsHidden() const { return m_hidden; }
    // Where the window stands and its size (valid once loaded).
    glm::ivec2 GetPosition() const { return m_position; }
    glm::ivec2 GetSize() const { return m_size; }

    // Unsupported for anything but 8-bit RGB or RGBA; Damaged (with the reason) when libpng
    // refuses the bytes.
    static DecodeResult Decode(const void* data, size_t size, Image& image, std::string* why = nullptr);
    // The top-left corner that centres `size` in the work area.
    static glm::ivec2 Centre(glm::ivec2 workOrigin, glm::ivec2 workSize, glm::ivec2 size);

private:
    void Create(const std::string& png);

    bool m_loaded = false;
    bool m_hidden = true;
    glm::ivec2 m_position{0};
    glm::ivec2 m_size{0};
    std::unique_ptr<Platform::X11::SplashWindow> m_window;
};
