/*
 * Builds off-screen OpenGL targets and rebuilds them when their size or form changes. The public
 * entry points clamp the size, store it with the flags in the object, and pass control to one
 * builder, InitForm for texture-backed targets or Build for float ones, which defines the storage,
 * attaches it and has the framebuffer status checked. The builders bind framebuffers and textures
 * as they go, so the resize paths wrap them in a SavedBinding. Every call here needs a current
 * OpenGL context.
 */
#include "rendering/kzfbo/kzfbo.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

#include "kzframework/kzassert.h"

namespace KZ {

namespace {

// Saves the framebuffer binding and viewport and puts them back when it goes out of scope.
class SavedBinding {
public:
    // Must be constructed before any rebinding, because it records whatever is bound at that
    // moment.
    SavedBinding() {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &m_framebuffer);
        glGetIntegerv(GL_VIEWPORT, m_viewport);
    }
    ~SavedBinding() {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_framebuffer));
        glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
    }

private:
    GLint m_framebuffer = 0;
    GLint m_viewport[4] = {0, 0, 0, 0};
};

// Picks a sized format, so a request without alpha gets three channels: alpha false and srgb true
// gives GL_SRGB8.
GLenum ColorInternalFormat(bool alpha, bool srgb) {
    if (alpha) return srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    return srgb ? GL_SRGB8 : GL_RGB8;
}

// Sample counts the driver supports for a multisample texture of this format, largest
// first; empty when it cannot say.
std::vector<GLint> SupportedSampleCounts(GLenum internalFormat) {
    std::vector<GLint> counts;
    // glGetInternalformativ is core from OpenGL 4.2 (epoxy reports that as 42) and otherwise needs
    // the extension. Calling it without either would make epoxy fail on an unresolved function.
    if (epoxy_gl_version() < 42 && !epoxy_has_gl_extension("GL_ARB_internalformat_query")) return counts;
    GLint count = 0;
    // The number of counts is asked first, as it sizes the buffer that the second query fills.
    // Count starts at 0, so a query that writes nothing ends in the empty result.
    glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, internalFormat, GL_NUM_SAMPLE_COUNTS, 1, &count);
    if (count <= 0) return counts;
    counts.resize(static_cast<size_t>(count));
    glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, internalFormat, GL_SAMPLES, count, counts.data());
    return counts;
}

// The largest count not above the request that colour (and depth) textures support.
int ChooseSampleCount(int requested, GLenum colorFormat, bool depth) {
    GLint limit = 0;
    glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &limit);
    // Colour and depth attachments must have equal sample counts for the framebuffer to be
    // complete, so the smaller of the two limits applies to both.
    if (depth) {
        GLint depthLimit = 0;
        glGetIntegerv(GL_MAX_DEPTH_TEXTURE_SAMPLES, &depthLimit);
        limit = std::min(limit, depthLimit);
    }
    int chosen = std::max(1, std::min<int>(requested, limit));
    const std::vector<GLint> counts = SupportedSampleCounts(colorFormat);
    if (!counts.empty()) {
        int best = 1;
        // Best starts at 1, so a list holding only counts above the cap yields 1 and never more
        // than was allowed. The scan does not depend on the order of the list.
        for (const GLint c : counts)
            if (c <= chosen && c > best) best = c;
        chosen = best;
    }
    return chosen;
}

const char* StatusName(GLenum status, bool multisampled) {
    switch (status) {
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "INCOMPLETE_ATTACHMENT";
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "MISSING_ATTACHMENT";
        case GL_FRAMEBUFFER_UNSUPPORTED: return "UNSUPPORTED";
        case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return multisampled ? "UKNOWN" : "INCOMPLETE_MULTISAMPLE";
        default: return "UKNOWN";
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------

void FBO::BindTo(unsigned target) {
    if (!m_object) {
        QVWARN("Framebuffer not created yet, bind refused");
        return;
    }
    glBindFramebuffer(target, m_object.Get());
}

// Creation waits until a target is first initialised or given a texture, so an FBO can be
// constructed before a context exists. Repeated calls keep the same framebuffer.
void FBO::EnsureCreated() {
    if (!m_object) m_object = CreateGLFramebuffer();
}

void FBO::Bind() { BindTo(GL_FRAMEBUFFER); }
void FBO::BindRead() { BindTo(GL_READ_FRAMEBUFFER); }
void FBO::BindDraw() { BindTo(GL_DRAW_FRAMEBUFFER); }
void FBO::Unbind() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

// ---------------------------------------------------------------------------------------

bool RenderTarget::ClampSize(int& width, int& height) {
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    // std::clamp requires its upper bound not to be below the lower one, so a limit the query left
    // at 0 is raised to 1.
    if (limit <= 0) limit = 1;
    const int clampedWidth = std::clamp(width, 1, static_cast<int>(limit));
    const int clampedHeight = std::clamp(height, 1, static_cast<int>(limit));
    if (clampedWidth == width && clampedHeight == height) return true;
    QVWARN("Render target size %d x %d is not allowed, using %d x %d", width, height, clampedWidth, clampedHeight);
    width = clampedWidth;
    height = clampedHeight;
    return false;
}

int RenderTarget::Init(int width, int height, bool depth, bool linear, bool alpha, bool srgb) {
    return InitWith(width, height, depth, linear, alpha, srgb, false);
}

int RenderTarget::InitMultisampled(int width, int height, bool depth, bool linear, bool alpha, bool srgb) {
    return InitWith(width, height, depth, linear, alpha, srgb, true);
}

// The fields are filled before InitForm runs because it takes no size or flags of its own. Resize
// and Reinit later reuse the same stored values.
int RenderTarget::InitWith(int width, int height, bool depth, bool linear, bool alpha, bool srgb, bool multisampled) {
    ClampSize(width, height);
    m_width = width;
    m_height = height;
    m_depth = depth;
    m_linear = linear;
    m_alpha = alpha;
    m_srgb = srgb;
    return InitForm(multisampled);
}

// Shared by initialising, resizing and rebuilding. While the form stays the same, existing texture
// objects are kept and just get new storage, so a texture obtained earlier from GetColorTexture
// remains the one in use after a resize. On success framebuffer 0 is bound at the end; on failure
// the target's own framebuffer stays bound.
int RenderTarget::InitForm(bool multisampled) {
    EnsureCreated();
    // A texture's target is fixed by its first binding: switching form needs new textures.
    if (multisampled != (m_samples > 0)) {
        m_colorTexture.reset();
        m_depthTexture.reset();
    }
    if (!m_colorTexture) m_colorTexture = multisampled ? TexturePtr(TextureMS::Create()) : Texture::Create();
    if (m_depth && !m_depthTexture) m_depthTexture = multisampled ? TexturePtr(TextureMS::Create()) : Texture::Create();

    const GLenum internalFormat = ColorInternalFormat(m_alpha, m_srgb);
    const GLenum textureTarget = multisampled ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    if (multisampled) {
        m_samples = ChooseSampleCount(k_requestedSamples, internalFormat, m_depth);
        // Reported once per target and figure, not on every resize.
        if (m_samples != k_requestedSamples && m_samples != m_reportedSamples) {
            // m_reportedSamples remembers the last figure logged: a target that settles on 8 warns
            // once and stays silent on later resizes, but warns again if another build settles on
            // 4.
            Print(LogWarning, "Multisampling with %d samples is not supported, using %d", k_requestedSamples,
                  m_samples);
            m_reportedSamples = m_samples;
        }
        auto* color = static_cast<TextureMS*>(m_colorTexture.get());
        color->Bind(0);
        // The last argument asks for fixed sample locations. Colour and depth must agree on it as
        // well as on the sample count, otherwise the framebuffer is incomplete. Wrap and filter
        // parameters are not set in this branch because multisample textures have no sampler
        // state.
        glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, m_samples, internalFormat, m_width, m_height, GL_TRUE);
        if (m_depth) {
            auto* depthTexture = static_cast<TextureMS*>(m_depthTexture.get());
            depthTexture->Bind(0);
            glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, m_samples, GL_DEPTH_COMPONENT, m_width, m_height,
                                    GL_TRUE);
        }
    } else {
        // Zero records the single-sampled form, which BindColorTexture and the next InitForm read.
        m_samples = 0;
        const GLint filter = m_linear ? GL_LINEAR : GL_NEAREST;
        m_colorTexture->Bind(0);
        // A null pointer allocates storage without uploading pixels, so the contents are undefined
        // until something is drawn or cleared, also after each resize.
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), m_width, m_height, 0,
                     m_alpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        if (m_depth) {
            m_depthTexture->Bind(0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, m_width, m_height, 0, GL_DEPTH_COMPONENT,
                         GL_UNSIGNED_INT, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            // Depth is sampled with nearest filtering whatever m_linear says; that flag concerns
            // the colour texture only.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        }
    }

    glBindFramebuffer(GL_FRAMEBUFFER, m_object.Get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, textureTarget, m_colorTexture->GetName(), 0);
    if (m_depth) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, textureTarget, m_depthTexture->GetName(), 0);
    } else if (m_depthTexture) {
        // Depth dropped by this initialisation: a stale attachment would still be used.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, textureTarget, 0, 0);
        m_depthTexture.reset();
    }

    // The check applies to the framebuffer bound to GL_FRAMEBUFFER, so it has to come after the
    // attachments and before the binding is released.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        if (multisampled)
            static_cast<TextureMS*>(m_colorTexture.get())->Unbind();
        else
            m_colorTexture->Unbind();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return 0;
    }
    Print(LogError, "%s", StatusName(status, multisampled));
    PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
    return -1;
}

// Clamping precedes the comparison, so asking a 1 x 1 target for 0 x 0 does nothing. The size
// alone decides: with an unchanged size the call returns before the form is looked at.
void RenderTarget::ResizeForm(int width, int height, bool multisampled) {
    ClampSize(width, height);
    if (width == m_width && height == m_height) return;
    glFlush();
    // Blocks until earlier GL commands have finished, so no drawing into the old storage is
    // pending when it is redefined.
    glFinish();
    // InitForm changes the framebuffer binding on success and on failure; the destructor restores
    // the caller's binding and viewport in both cases.
    SavedBinding saved;
    m_width = width;
    m_height = height;
    InitForm(multisampled);
}

void RenderTarget::Resize(int width, int height) { ResizeForm(width, height, false); }

void RenderTarget::ResizeMultisampled(int width, int height) { ResizeForm(width, height, true); }

// Unlike a resize, this gives the target new framebuffer and texture names, so names or texture
// pointers fetched earlier no longer refer to what the target uses. A flag changed through SetSRGB
// takes effect here.
void RenderTarget::Reinit(bool multisampled) {
    glFlush();
    glFinish();
    SavedBinding saved;
    // The old objects go: a rebuilt target would otherwise leak its previous framebuffer.
    m_object.Reset();
    m_colorTexture.reset();
    m_depthTexture.reset();
    int width = m_width;
    int height = m_height;
    // A target that was never initialised still has size 0 x 0, which becomes 1 x 1 here.
    ClampSize(width, height);
    m_width = width;
    m_height = height;
    InitForm(multisampled);
}

// Replaces only the colour attachment and the stored pointer; size, flags and sample count stay as
// they were. The texture is attached as GL_TEXTURE_2D. Framebuffer 0 is bound afterwards, whatever
// was bound before.
void RenderTarget::AttachColorTexture(TexturePtr texture) {
    if (!texture) {
        QVWARN("No texture given, colour attachment unchanged");
        return;
    }
    EnsureCreated();
    m_colorTexture = std::move(texture);
    glBindFramebuffer(GL_FRAMEBUFFER, m_object.Get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colorTexture->GetName(), 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void RenderTarget::BindColorTexture(int unit) {
    if (!m_colorTexture) {
        QVWARN("Render target has no colour texture to bind");
        return;
    }
    if (m_samples > 0)
        static_cast<TextureMS*>(m_colorTexture.get())->Bind(unit);
    else
        m_colorTexture->Bind(unit);
}

// ---------------------------------------------------------------------------------------

void FloatFBO::Build() {
    m_object.Reset();
    m_texture.Reset();
    m_object = CreateGLFramebuffer();
    m_texture = CreateGLTexture();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_texture.Get());
    // Internal format and pixel format have to change together: two channels use GL_RG32F with
    // GL_RG, one uses GL_R32F with GL_RED.
    glTexImage2D(GL_TEXTURE_2D, 0, m_channels == 2 ? GL_RG32F : GL_R32F, m_width, m_height, 0,
                 m_channels == 2 ? GL_RG : GL_RED, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, m_object.Get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture.Get(), 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Hides the base class's Init rather than overriding it, as Resize does too: neither is virtual,
// so a call through a RenderTarget reference runs the base version.
int FloatFBO::Init(int width, int height) {
    ClampSize(width, height);
    m_width = width;
    m_height = height;
    Build();
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return 0;
    }
    Print(LogError, "FAILED to init float point buffer");
    PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
    return 1;
}

void FloatFBO::Resize(int width, int height) {
    ClampSize(width, height);
    if (width == m_width && height == m_height) return;
    glFlush();
    glFinish();
    // Declared after the early return, so an unchanged size touches no bindings.
    SavedBinding saved;
    m_width = width;
    m_height = height;
    Build();
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
        Print(LogError, "FAILED to init float point buffer");
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
    }
}

void FloatFBO::BindTexture(int unit) {
    GLint units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    // With 96 units the valid range is 0 to 95. Past it, glActiveTexture would fail and leave the
    // old unit active, and the bind below would replace that unit's texture.
    if (unit < 0 || unit >= units) {
        QVWARN("Texture unit %d is out of range, float texture not bound", unit);
        return;
    }
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, m_texture.Get());
}

}  // namespace KZ
