#pragma once
// Pixel sizes of the window and of its frame buffer (they differ on scaled displays).
#include <cstdint>

namespace KZ {

struct ScreenBufferSizes {
    int32_t m_framebufferWidth = 0;
    int32_t m_framebufferHeight = 0;
    int32_t m_windowWidth = 0;
    int32_t m_windowHeight = 0;
};

}  // namespace KZ
