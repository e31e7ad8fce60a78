#pragma once
// One eye's render target over a runtime texture swap chain: a frame buffer and a depth
// texture per swap-chain image. A chain the runtime refused leaves the lists empty; every
// operation then does nothing.
#include <cstdint>
#include <vector>

#include "rendering/kztexture/kzglhandle.h"
#include "platform/ovrlayer.h"

namespace KZ {

class TextureBuffer {
public:
    TextureBuffer(Ovr::Session session, Ovr::Sizei size);
    ~TextureBuffer();
    TextureBuffer(const TextureBuffer&) = delete;
    TextureBuffer& operator=(const TextureBuffer&) = delete;

    bool IsValid() const { return m_chain != nullptr && !m_framebuffers.empty(); }
    // The depth texture of the image the runtime wants rendered now; 0 without images.
    uint32_t GetDepthTexture() const;
    Ovr::Sizei GetSize() const { return m_size; }
    Ovr::TextureSwapChain GetSwapChain() const { return m_chain; }
    // Binds the current image's frame buffer, sets the viewport and clears colour and depth.
    void SetAndClearRenderSurface();
    void Commit();
    // The frame buffer last rendered into (0 when none).
    uint32_t GetLastFramebuffer() const { return m_lastFramebuffer; }

private:
    // The runtime's current index, or -1 when it names no image of ours.
    int32_t CurrentIndex() const;

    Ovr::Session m_session;
    Ovr::TextureSwapChain m_chain = nullptr;
    std::vector<GLFramebuffer> m_framebuffers;
    std::vector<GLTexture> m_depthTextures;
    Ovr::Sizei m_size;
    uint32_t m_lastFramebuffer = 0;
};

}  // namespace KZ
