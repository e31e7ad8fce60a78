#pragma once
// The engine window's picture as a test or benchmark compares it: one more frame updated and
// drawn into the back buffer and read back before any swap, so that what is read is exactly
// that frame.
#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

namespace QvTest {

struct WindowPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // bottom row first, as OpenGL reads it
};

// `App` is the engine's application (qvApplication); a template keeps this header off it.
template <class App>
WindowPicture DrawWindowPicture(App& app) {
    WindowPicture picture;
    picture.width = app.GetScreenViewportSize().m_framebufferWidth;
    picture.height = app.GetScreenViewportSize().m_framebufferHeight;
    app.Update(0.0f);
    app.DrawAll();
    picture.rgb.resize(size_t(picture.width) * size_t(picture.height) * 3);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, picture.width, picture.height, GL_RGB, GL_UNSIGNED_BYTE, picture.rgb.data());
    return picture;
}

}  // namespace QvTest
