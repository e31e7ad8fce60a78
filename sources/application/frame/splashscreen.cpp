#include "application/frame/splashscreen.h"

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "platform/x11layer.h"
#include "application/frame/splashimage.h"

SplashScreen::DecodeResult SplashScreen::Decode(const void* data, size_t size, Image& image, std::string* why) {
    return DecodeSplashImage(data, size, image, why);
}

glm::ivec2 SplashScreen::Centre(glm::ivec2 workOrigin, glm::ivec2 workSize, glm::ivec2 size) {
    return (workSize - size) / 2 + workOrigin;
}

SplashScreen::SplashScreen() {
    // The process's DPI awareness is a Windows setting; X has none to set.
    KZ::FileHandle file = KZ::FileSystem::OpenFile("SplashScreen.png", KZ::IFile::FILE_READ, KZ::Location::Resources);
    if (!file.Valid()) return;
    Create(file.ReadAll());
}

SplashScreen::SplashScreen(const std::string& png) { Create(png); }

void SplashScreen::Create(const std::string& png) {
    Image image;
    std::string why;
    const DecodeResult result = Decode(png.data(), png.size(), image, &why);
    if (result == DecodeResult::Damaged) Print(LogWarning, "SplashScreen.png can not be read: %s", why.c_str());
    if (result != DecodeResult::Ok) return;
    int x = 0, y = 0, w = 0, h = 0;
    if (!Platform::X11::GetWorkArea(x, y, w, h)) {
        // Starting goes on without it; the line says why no splash stands.
        Print(LogWarning, "The splash screen is not shown: the X display's size can not be read");
        return;
    }
    m_size = glm::ivec2(image.width, image.height);
    m_position = Centre(glm::ivec2(x, y), glm::ivec2(w, h), m_size);
    // The window takes 32-bit pixels; an RGB picture is opaque.
    std::vector<uint8_t> pixels;
    const uint8_t* rows = image.pixels.data();
    int stride = static_cast<int>(image.stride);
    if (image.bytesPerPixel == 3) {
        pixels.resize(static_cast<size_t>(image.width) * image.height * 4);
        for (int row = 0; row < image.height; ++row)
            for (int col = 0; col < image.width; ++col) {
                const uint8_t* in = image.pixels.data() + image.stride * row + col * 3;
                uint8_t* out = pixels.data() + (static_cast<size_t>(row) * image.width + col) * 4;
                out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 255;
            }
        rows = pixels.data();
        stride = image.width * 4;
    }
    m_window = std::make_unique<Platform::X11::SplashWindow>(m_position.x, m_position.y, image.width, image.height,
                                                             rows, stride);
    if (!m_window->IsOpen()) {
        Print(LogWarning, "The splash screen is not shown: %s", m_window->Why().c_str());
        m_window.reset();
        return;
    }
    m_loaded = true;
    // The window is made visible; Show marks it shown.
}

SplashScreen::~SplashScreen() { Hide(); }

void SplashScreen::Show() {
    if (!m_loaded || !m_hidden) return;
    Print(LogInfo, "Show SplashScreen");
    m_hidden = false;
}

void SplashScreen::Hide() {
    if (!m_loaded) return;
    // A splash never shown still has its window, which goes without a log line.
    if (!m_hidden) Print(LogInfo, "Hide SplashScreen");
    m_window.reset();
    m_hidden = true;
    m_loaded = false;
}
