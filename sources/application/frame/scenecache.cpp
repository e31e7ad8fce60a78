#include "application/frame/scenecache.h"

#include <epoxy/gl.h>

namespace {

// The sized depth format of the bound read framebuffer's depth: a copy of depth needs the
// same format on both sides. 0 when there is none.
GLenum ReadDepthFormat() {
    GLint type = GL_NONE, bits = 0;
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type == GL_NONE) return 0;
    GLint component = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                          &bits);
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &component);
    if (component == GL_FLOAT) return GL_DEPTH_COMPONENT32F;
    return bits <= 16 ? GL_DEPTH_COMPONENT16 : bits <= 24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT32;
}

// The view's colour format: sRGB-encoded or not, with alpha.
GLenum ReadColourFormat() {
    GLint encoding = GL_LINEAR;
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);
    return encoding == GL_SRGB ? GL_SRGB8_ALPHA8 : GL_RGBA8;
}

void Copy(GLbitfield buffers, int width, int height) {
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, buffers, GL_NEAREST);
}

}  // namespace

bool SceneCache::Target::Make(int w, int h, uint32_t colourFormat_, uint32_t depthFormat_) {
    if (framebuffer && w == width && h == height && colourFormat_ == colourFormat && depthFormat_ == depthFormat)
        return true;
    width = w;
    height = h;
    colourFormat = colourFormat_;
    depthFormat = depthFormat_;
    GLint bound = 0, texture = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    colour = KZ::CreateGLTexture();
    glBindTexture(GL_TEXTURE_2D, colour.Get());
    glTexStorage2D(GL_TEXTURE_2D, 1, colourFormat, w, h);
    depth = KZ::CreateGLTexture();
    glBindTexture(GL_TEXTURE_2D, depth.Get());
    glTexStorage2D(GL_TEXTURE_2D, 1, depthFormat, w, h);
    for (const GLenum parameter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
        glTexParameteri(GL_TEXTURE_2D, parameter, GL_NEAREST);
    framebuffer = KZ::CreateGLFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.Get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour.Get(), 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth.Get(), 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    if (!complete) framebuffer = {};
    return complete;
}

bool SceneCache::Holds(const KZ::DepthKey::Digest& digest, int width, int height) const {
    return m_held && digest == m_digest && width == m_kept.width && height == m_kept.height;
}

bool SceneCache::Keep(const KZ::DepthKey::Digest& digest, int width, int height) {
    m_held = false;
    GLint source = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &source);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(source));
    const GLenum depthFormat = ReadDepthFormat();
    if (depthFormat == 0 || !m_kept.Make(width, height, ReadColourFormat(), depthFormat) ||
        !m_over.Make(width, height, m_kept.colourFormat, depthFormat))
        return false;
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    // Errors of earlier calls are not this copy's.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Samples are resolved as the view's own copy into the window resolves them (under the
    // frame's sRGB setting), so the kept scene is the one the window would show.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_kept.framebuffer.Get());
    Copy(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, width, height);
    const bool copied = glGetError() == GL_NO_ERROR;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(source));
    if (scissor) glEnable(GL_SCISSOR_TEST);
    m_digest = digest;
    m_held = copied;
    m_windowRefused = false;
    return copied;
}

bool SceneCache::WindowEncodesAsKept() const {
    GLint encoding = GL_LINEAR;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING,
                                          &encoding);
    return (encoding == GL_SRGB) == (m_kept.colourFormat == GL_SRGB8_ALPHA8);
}

uint32_t SceneCache::BeginOver(bool inWindow, int windowWidth, int windowHeight) {
    glDisable(GL_SCISSOR_TEST);
    ++m_reuses;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_kept.framebuffer.Get());
    m_inWindow = false;
    if (inWindow && !m_windowRefused) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The volumes' composite writes encoded values as they are: into a window of another
        // encoding they would show otherwise than in the kept scene's target.
        if (windowWidth == m_kept.width && windowHeight == m_kept.height && WindowEncodesAsKept()) {
            while (glGetError() != GL_NO_ERROR) {
            }
            // The same encoding on both sides: the values go over as they are (see Present).
            const GLboolean srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
            glDisable(GL_FRAMEBUFFER_SRGB);
            Copy(GL_COLOR_BUFFER_BIT, m_kept.width, m_kept.height);
            if (srgb) glEnable(GL_FRAMEBUFFER_SRGB);
            m_inWindow = glGetError() == GL_NO_ERROR;
        }
        m_windowRefused = !m_inWindow;
        if (m_inWindow) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, m_kept.width, m_kept.height);
            return m_kept.depth.Get();
        }
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_over.framebuffer.Get());
    Copy(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, m_over.width, m_over.height);
    glBindFramebuffer(GL_FRAMEBUFFER, m_over.framebuffer.Get());
    glViewport(0, 0, m_over.width, m_over.height);
    return m_over.depth.Get();
}

void SceneCache::Present() {
    if (m_inWindow) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_over.framebuffer.Get());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Into a window of the same encoding the values go over as they are: decoding each pixel
    // to linear and encoding it again gives the same values and costs the software
    // rasteriser a millisecond or two a frame.
    const GLboolean srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    if (WindowEncodesAsKept()) glDisable(GL_FRAMEBUFFER_SRGB);
    Copy(GL_COLOR_BUFFER_BIT, m_over.width, m_over.height);
    if (srgb) glEnable(GL_FRAMEBUFFER_SRGB);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
