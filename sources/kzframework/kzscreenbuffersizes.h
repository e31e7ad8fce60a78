#pragma once
// The window and frame-buffer sizes of one drawn frame, in pixels.
#include <cstdint>

namespace KZ {

struct ScreenBufferSizes {
    int32_t m_framebufferWidth = 0;
    int32_t m_framebufferHeight = 0;
    int32_t m_windowWidth = 0;
    int32_t m_windowHeight = 0;
};

}  // namespace KZ
