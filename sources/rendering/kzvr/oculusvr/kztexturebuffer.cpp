/*
 * Owns the swap chain of one eye and, for each of its images, a framebuffer with its own depth
 * texture. The constructor attaches everything once. In a frame, SetAndClearRenderSurface asks the
 * runtime for the current image and binds its framebuffer, and Commit hands the finished image
 * back. CurrentIndex guards the lookups, so a buffer without images draws nothing.
 */
#include "rendering/kzvr/oculusvr/kztexturebuffer.h"

#include <epoxy/gl.h>

#include "kzframework/kzassert.h"

namespace KZ {

namespace {
// A runtime that claims more images than this is not believed.
constexpr int32_t k_maxSwapChainLength = 16;
}

TextureBuffer::TextureBuffer(Ovr::Session session, Ovr::Sizei size) : m_session(session), m_size(size) {
    QVASSERT(m_session, "m_session");
    if (!m_session) return;
    Ovr::Runtime& runtime = Ovr::GetRuntime();
    Ovr::TextureSwapChainDesc desc{};
    desc.type = Ovr::Texture2D;
    desc.format = Ovr::FormatRGBA8sRGB;
    desc.arraySize = 1;
    desc.width = size.w;
    desc.height = size.h;
    desc.mipLevels = 1;
    desc.sampleCount = 1;
    desc.staticImage = false;
    if (Ovr::Failed(runtime.CreateTextureSwapChainGL(m_session, &desc, &m_chain)) || !m_chain) {
        // Commit and the destructor test only this handle, so it must be null after a failed
        // creation.
        m_chain = nullptr;
        Print(LogError, "Failed to create the eye texture swap chain (%d x %d)", size.w, size.h);
        return;
    }
    // Starts at 0, so a call that writes nothing ends in the refusal below.
    int32_t length = 0;
    runtime.GetTextureSwapChainLength(m_session, m_chain, &length);
    // The chain is kept on refusal and freed by the destructor, but with no framebuffers
    // CurrentIndex answers -1.
    if (length <= 0 || length > k_maxSwapChainLength) {
        Print(LogError, "The runtime reports %d swap-chain images; the eye has no target", length);
        return;
    }
    for (int32_t i = 0; i < length; ++i) {
        // Both lists grow together, so the image index from the runtime is valid for either one.
        m_framebuffers.push_back(CreateGLFramebuffer());
        m_depthTextures.push_back(CreateGLTexture());
    }
    for (int32_t i = 0; i < length; ++i) {
        // The colour texture belongs to the swap chain; only its name is borrowed here, and it is
        // not deleted by this class.
        uint32_t texture = 0;
        runtime.GetTextureSwapChainBufferGL(m_session, m_chain, i, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        if (const GLenum error = glGetError(); error != GL_NO_ERROR) Print(LogInfo, "GL Error: %d\n", error);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);

        glBindTexture(GL_TEXTURE_2D, m_depthTextures[static_cast<size_t>(i)].Get());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Depth must cover the same area as the colour image. The null pointer reserves storage
        // without filling it; SetAndClearRenderSurface clears it before drawing.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size.w, size.h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                     nullptr);

        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffers[static_cast<size_t>(i)].Get());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D,
                               m_depthTextures[static_cast<size_t>(i)].Get(), 0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The chain goes first; the frame buffers and depth textures follow as members.
TextureBuffer::~TextureBuffer() {
    if (m_chain) Ovr::GetRuntime().DestroyTextureSwapChain(m_session, m_chain);
}

int32_t TextureBuffer::CurrentIndex() const {
    if (!m_chain || m_framebuffers.empty()) return -1;
    // Stays -1 if the runtime writes nothing; the range check then also keeps an unexpected index
    // out of the vectors.
    int32_t index = -1;
    Ovr::GetRuntime().GetTextureSwapChainCurrentIndex(m_session, m_chain, &index);
    if (index < 0 || index >= static_cast<int32_t>(m_framebuffers.size())) return -1;
    return index;
}

uint32_t TextureBuffer::GetDepthTexture() const {
    // Depth belongs to the image current at this moment, so ask before Commit, which moves the
    // chain on to its next image.
    const int32_t index = CurrentIndex();
    return index < 0 ? 0 : m_depthTextures[static_cast<size_t>(index)].Get();
}

void TextureBuffer::SetAndClearRenderSurface() {
    const int32_t index = CurrentIndex();
    if (index < 0) return;
    // Keeps the name of the framebuffer being drawn, which the current index may no longer give
    // after Commit.
    m_lastFramebuffer = m_framebuffers[static_cast<size_t>(index)].Get();
    glBindFramebuffer(GL_FRAMEBUFFER, m_lastFramebuffer);
    glViewport(0, 0, m_size.w, m_size.h);
    // glClear obeys the scissor test and the write masks, so state left by earlier drawing can
    // limit what is cleared.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void TextureBuffer::Commit() {
    if (m_chain) Ovr::GetRuntime().CommitTextureSwapChain(m_session, m_chain);
}

}  // namespace KZ
