#pragma once
// Off-screen render targets: OpenGL framebuffer objects with a colour texture and an
// optional depth texture, single-sampled or multisampled, and a one-channel float target.
#include <cstdint>
#include <memory>

#include "rendering/kztexture/kztexture.h"

namespace KZ {

class FBO {
public:
    static constexpr uint32_t k_noName = 0xFFFFFFFFu;

    FBO() = default;
    FBO(const FBO&) = delete;
    FBO& operator=(const FBO&) = delete;

    // Bind to GL_FRAMEBUFFER, GL_READ_FRAMEBUFFER or GL_DRAW_FRAMEBUFFER; refused (with a
    // warning) before the framebuffer exists.
    void Bind();
    void BindRead();
    void BindDraw();
    // Binds framebuffer 0 to GL_FRAMEBUFFER.
    void Unbind();

    uint32_t GetName() const { return m_object ? m_object.Get() : k_noName; }

protected:
    void BindTo(unsigned target);
    // Makes the framebuffer object unless there is one.
    void EnsureCreated();

    GLFramebuffer m_object;
};

class RenderTarget : public FBO {
public:
    // Asked of every multisampled target; drivers offering fewer get their largest count.
    static constexpr int k_requestedSamples = 16;

    RenderTarget() = default;
    virtual ~RenderTarget() = default;

    // 0 on success, -1 on an incomplete framebuffer (left bound). Sizes below 1 or above
    // the driver's texture limit are clamped with a warning.
    int Init(int width, int height, bool depth, bool linear, bool alpha, bool srgb);
    int InitMultisampled(int width, int height, bool depth, bool linear, bool alpha, bool srgb);
    // Nothing when the size is unchanged; otherwise redefines the textures and restores
    // the framebuffer binding and viewport that were current.
    void Resize(int width, int height);
    void ResizeMultisampled(int width, int height);
    // Rebuilds in the given form with new GL objects, keeping size and flags.
    void Reinit(bool multisampled);
    // Takes effect at the next initialisation.
    void SetSRGB(bool srgb) { m_srgb = srgb; }

    void AttachColorTexture(TexturePtr texture);
    void BindColorTexture(int unit);
    TexturePtr GetColorTexture() const { return m_colorTexture; }
    TexturePtr GetDepthTexture() const { return m_depthTexture; }
    void GetSize(int& width, int& height) const {
        width = m_width;
        height = m_height;
    }
    // Samples of the multisampled form (0 when single-sampled or not yet initialised).
    int GetSamples() const { return m_samples; }
    bool HasDepth() const { return m_depth; }
    bool IsSRGB() const { return m_srgb; }
    bool HasAlpha() const { return m_alpha; }

protected:
    int InitWith(int width, int height, bool depth, bool linear, bool alpha, bool srgb, bool multisampled);
    int InitForm(bool multisampled);
    void ResizeForm(int width, int height, bool multisampled);
    // Raises the size to at least 1 x 1 and lowers it to the texture limit; false (after a
    // warning) when it had to change.
    static bool ClampSize(int& width, int& height);

    TexturePtr m_colorTexture;
    TexturePtr m_depthTexture;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_depth = false;
    bool m_linear = false;
    bool m_alpha = false;
    bool m_srgb = false;
    int32_t m_samples = 0;
    int32_t m_reportedSamples = 0;
};

// A 32-bit float colour target for the GPU compute passes: one channel (red), or two (red
// and green).
class FloatFBO : public RenderTarget {
public:
    explicit FloatFBO(int channels = 1) : m_channels(channels == 2 ? 2 : 1) {}

    // 0 on success, 1 on failure.
    int Init(int width, int height);
    void Resize(int width, int height);
    // glActiveTexture(GL_TEXTURE0 + unit), then binds the float texture to GL_TEXTURE_2D.
    void BindTexture(int unit);
    uint32_t GetTextureName() const { return m_texture.Get(); }

private:
    void Build();

    int m_channels = 1;
    GLTexture m_texture;
};

}  // namespace KZ
