/*
 * Exercises framebuffer objects against a live OpenGL context by creating, resizing and switching
 * them between single-sampled and multisampled forms, then comparing GL state and pixels with
 * expected values. Contents are checked along one path: a clear fills the target, the pixels are
 * read back and compared byte by byte, and a multisampled target is first blitted into a plain
 * one, because glReadPixels refuses multisampled framebuffers. GL bindings, the viewport and the
 * active texture unit are shared state, so several tests set them to odd values before a resize
 * and check that they come back. Warnings are caught by a log recorder, which has to exist before
 * the call under test.
 */
#include "rendering/kzfbo/kzfbo.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

using QvTest::LogRecorder;

class RenderTargetTest : public QvTest::GLTest {};

// Returned as an array so that a single comparison covers x, y, width and height.
std::array<GLint, 4> Viewport() {
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    return viewport;
}

// Queries level 0 through a temporary binding on the active unit, which is left with no texture
// bound to that target. The value starts at -1, so a query rejected by GL cannot match an expected
// size or format.
GLint TextureLevelParameter(GLenum target, GLuint texture, GLenum parameter) {
    glBindTexture(target, texture);
    GLint value = -1;
    glGetTexLevelParameteriv(target, 0, parameter, &value);
    glBindTexture(target, 0);
    return value;
}

// Leaves the target bound, so a caller that needs the default framebuffer must bind it afterwards.
// A clear ignores the viewport, which is why no viewport is set here.
void ClearTo(KZ::FBO& target, float r, float g, float b, float a) {
    target.Bind();
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Every pixel of the bound read framebuffer as RGBA bytes.
std::vector<uint8_t> ReadRGBA(KZ::FBO& target, int width, int height) {
    target.BindRead();
    // The filler byte 0xAB is 171, which lies outside the range of every colour expected below, so
    // a read that writes nothing fails the comparison.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0xAB);
    // Alignment 1 packs rows without padding, which matches the width * height * 4 bytes reserved.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Binding to GL_FRAMEBUFFER resets the read and the draw binding together, so this also undoes
    // the binding left by ClearTo.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels;
}

// The index modulo 4 selects the channel, so byte 6 is compared with blue, rgba[2]. The
// subtraction is done in int, so 127 against 128 gives -1 and passes with a tolerance of 1. An
// empty buffer counts as a mismatch.
bool AllPixelsAre(const std::vector<uint8_t>& pixels, std::array<int, 4> rgba, int tolerance = 0) {
    for (size_t i = 0; i < pixels.size(); ++i)
        if (std::abs(pixels[i] - rgba[i % 4]) > tolerance) return false;
    return !pixels.empty();
}

// Resolves a multisampled target into a single-sampled one of the same size.
void Resolve(KZ::RenderTarget& from, KZ::RenderTarget& to) {
    // The size comes from the source and is used for both rectangles, because a multisample
    // resolve must not scale.
    int width = 0, height = 0;
    from.GetSize(width, height);
    from.BindRead();
    to.BindDraw();
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Attachments of one framebuffer must share a sample count, so a depth texture can lower the
// result. With 16 requested, a colour limit of 8 and a depth limit of 4, the answer is 8 without
// depth and 4 with it.
int ExpectedSamples(bool depth) {
    int limit = std::min(KZ::RenderTarget::k_requestedSamples, QvTest::GetInteger(GL_MAX_COLOR_TEXTURE_SAMPLES));
    if (depth) limit = std::min(limit, QvTest::GetInteger(GL_MAX_DEPTH_TEXTURE_SAMPLES));
    return limit;
}

TEST_F(RenderTargetTest, NewTargetIsEmpty) {
    KZ::RenderTarget target;
    // Starting at -1 shows that GetSize really writes the zeros.
    int width = -1, height = -1;
    target.GetSize(width, height);
    EXPECT_EQ(target.GetName(), KZ::FBO::k_noName);
    EXPECT_EQ(target.GetColorTexture(), nullptr);
    EXPECT_EQ(target.GetDepthTexture(), nullptr);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

TEST_F(RenderTargetTest, ColourFormatsFollowAlphaAndSRGBAndClearReadsBack) {
    // The four rows cover each pairing of alpha and sRGB, while depth and linear filtering vary
    // alongside. The internal format depends on alpha and sRGB alone.
    const struct {
        bool alpha, srgb, depth, linear;
        GLenum internalFormat;
    } cases[] = {
        {true, true, true, false, GL_SRGB8_ALPHA8},
        {true, false, false, true, GL_RGBA8},
        {false, true, false, false, GL_SRGB8},
        {false, false, true, true, GL_RGB8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << " srgb " << c.srgb << " depth " << c.depth);
        KZ::RenderTarget target;
        // The flags after the size are depth, linear filtering, alpha and sRGB, in that order.
        // They are plain bools, so a swapped pair would still compile.
        ASSERT_EQ(target.Init(5, 3, c.depth, c.linear, c.alpha, c.srgb), 0);
        const GLuint color = target.GetColorTexture()->GetName();
        EXPECT_EQ(TextureLevelParameter(GL_TEXTURE_2D, color, GL_TEXTURE_INTERNAL_FORMAT),
                  static_cast<GLint>(c.internalFormat));
        // The helper above left the target unbound, so the texture is bound again for the filter
        // query.
        glBindTexture(GL_TEXTURE_2D, color);
        GLint filter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(filter, c.linear ? GL_LINEAR : GL_NEAREST);
        EXPECT_EQ(target.GetDepthTexture() != nullptr, c.depth);
        // Init has to leave the default framebuffer bound.
        EXPECT_EQ(QvTest::GetInteger(GL_FRAMEBUFFER_BINDING), 0);

        // Channel values of 0 and 1 are the same in linear and sRGB form, so one expectation
        // serves all four formats. Alpha 0.5 scales to 127.5 and may be stored as 127 or 128,
        // hence the tolerance of 1.
        ClearTo(target, 1.0f, 0.0f, 1.0f, 0.5f);
        // Without an alpha channel the read-back alpha is 1.
        EXPECT_TRUE(AllPixelsAre(ReadRGBA(target, 5, 3), {255, 0, 255, c.alpha ? 128 : 255}, 1));
    }
}

TEST_F(RenderTargetTest, SRGBTargetEncodesWritesWhenFramebufferSRGBIsOn) {
    KZ::RenderTarget target;
    ASSERT_EQ(target.Init(2, 2, false, false, true, true), 0);
    // Encoding takes place when a pixel is written, so the switch has to be on during the clear.
    // It goes off again right after, to keep later clears unencoded.
    glEnable(GL_FRAMEBUFFER_SRGB);
    ClearTo(target, 0.5f, 0.5f, 0.5f, 1.0f);
    glDisable(GL_FRAMEBUFFER_SRGB);
    // Linear 0.5 is 188 in sRGB; a linear target would hold 128.
    EXPECT_TRUE(AllPixelsAre(ReadRGBA(target, 2, 2), {188, 188, 188, 255}, 1));
}

TEST_F(RenderTargetTest, DepthTextureIsAttachedAndCleared) {
    KZ::RenderTarget target;
    ASSERT_EQ(target.Init(4, 4, true, false, true, false), 0);
    // The attachment query, the clear and the read below act on the bound framebuffer, so the
    // target stays bound until the end of the test.
    target.Bind();
    GLint attached = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &attached);
    EXPECT_EQ(static_cast<GLuint>(attached), target.GetDepthTexture()->GetName());
    // 0.25 differs from GL's initial clear depth of 1, so the readback shows that this clear
    // reached the texture.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    // Sixteen floats hold the 4 x 4 pixels, and -1 is no valid depth, so an entry left unwritten
    // fails. The small tolerance below allows for rounding in a fixed-point depth format.
    std::vector<float> depth(16, -1.0f);
    glReadPixels(0, 0, 4, 4, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    for (const float d : depth) EXPECT_NEAR(d, 0.25f, 1e-4f);
    target.Unbind();
}

TEST_F(RenderTargetTest, MultisampledTargetUsesTheLargestSupportedCountAndResolves) {
    // Both variants run because a depth texture may reduce the sample count.
    for (const bool depth : {false, true}) {
        SCOPED_TRACE(depth ? "with depth" : "without depth");
        KZ::RenderTarget target;
        ASSERT_EQ(target.InitMultisampled(6, 4, depth, false, true, false), 0);
        const int expected = ExpectedSamples(depth);
        EXPECT_EQ(target.GetSamples(), expected);
        const GLuint color = target.GetColorTexture()->GetName();
        EXPECT_EQ(TextureLevelParameter(GL_TEXTURE_2D_MULTISAMPLE, color, GL_TEXTURE_SAMPLES), expected);
        EXPECT_EQ(TextureLevelParameter(GL_TEXTURE_2D_MULTISAMPLE, color, GL_TEXTURE_WIDTH), 6);

        ClearTo(target, 0.0f, 1.0f, 0.0f, 1.0f);
        // The clear gives every sample of a pixel the same colour, so averaging them in the
        // resolve is exact and the comparison needs no tolerance.
        KZ::RenderTarget resolved;
        ASSERT_EQ(resolved.Init(6, 4, false, false, true, false), 0);
        Resolve(target, resolved);
        EXPECT_TRUE(AllPixelsAre(ReadRGBA(resolved, 6, 4), {0, 255, 0, 255}));
    }
}

TEST_F(RenderTargetTest, SampleFallbackIsLoggedOncePerTarget) {
    // A driver that supports the requested count has no fallback to report, so there is nothing to
    // test.
    if (ExpectedSamples(true) >= KZ::RenderTarget::k_requestedSamples) GTEST_SKIP() << "driver offers 16 samples";
    LogRecorder log;
    KZ::RenderTarget target;
    ASSERT_EQ(target.InitMultisampled(2, 2, true, false, true, false), 0);
    // Both calls change the size, from 2 x 2 to 3 x 3 to 4 x 4, so neither falls under the
    // unchanged-size case.
    target.ResizeMultisampled(3, 3);
    target.ResizeMultisampled(4, 4);
    const std::string expected = "W: Multisampling with 16 samples is not supported, using " +
                                 std::to_string(ExpectedSamples(true));
    const std::string text = log.Text();
    const size_t at = text.find(expected);
    ASSERT_NE(at, std::string::npos) << text;
    // The search starts behind the first message, so a hit here means that a resize reported the
    // fallback again.
    EXPECT_EQ(text.find("Multisampling", at + expected.size()), std::string::npos) << "reported on resize";
}

TEST_F(RenderTargetTest, ResizeToTheSameSizeKeepsTheContents) {
    for (const bool multisampled : {false, true}) {
        KZ::RenderTarget target;
        ASSERT_EQ(multisampled ? target.InitMultisampled(4, 4, true, false, true, false)
                               : target.Init(4, 4, true, false, true, false),
                  0);
        ClearTo(target, 1.0f, 0.0f, 0.0f, 1.0f);
        // ClearTo left the target bound. The default framebuffer is restored before the resize,
        // and four different viewport numbers make a changed or swapped component visible.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(1, 2, 3, 4);
        if (multisampled)
            target.ResizeMultisampled(4, 4);
        else
            target.Resize(4, 4);
        EXPECT_EQ(Viewport(), (std::array<GLint, 4>{1, 2, 3, 4}));
        // Used only in the multisampled case, where it receives the resolved pixels that can then
        // be read.
        KZ::RenderTarget plain;
        ASSERT_EQ(plain.Init(4, 4, false, false, true, false), 0);
        if (multisampled) Resolve(target, plain);
        EXPECT_TRUE(AllPixelsAre(ReadRGBA(multisampled ? plain : target, 4, 4), {255, 0, 0, 255}))
            << (multisampled ? "multisampled" : "single-sampled");
    }
}

TEST_F(RenderTargetTest, ResizeRedefinesTexturesAndRestoresBindingAndViewport) {
    for (const bool multisampled : {false, true}) {
        SCOPED_TRACE(multisampled ? "multisampled" : "single-sampled");
        KZ::RenderTarget target;
        ASSERT_EQ(multisampled ? target.InitMultisampled(4, 4, true, true, true, true)
                               : target.Init(4, 4, true, true, true, true),
                  0);
        // Kept for comparison after the resize, which must hold on to the same texture object.
        const KZ::TexturePtr color = target.GetColorTexture();
        KZ::RenderTarget other;
        ASSERT_EQ(other.Init(2, 2, false, false, true, false), 0);
        // A foreign framebuffer and a viewport that matches neither the old nor the new size show
        // whether the resize puts back what it found, instead of binding 0 or leaving its own
        // state.
        other.Bind();
        glViewport(0, 1, 2, 1);

        if (multisampled)
            target.ResizeMultisampled(9, 7);
        else
            target.Resize(9, 7);

        EXPECT_EQ(QvTest::GetInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(other.GetName()));
        EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 1, 2, 1}));
        int width = 0, height = 0;
        target.GetSize(width, height);
        EXPECT_EQ(width, 9);
        EXPECT_EQ(height, 7);
        // Redefined in place, with the flags of the first initialisation.
        EXPECT_EQ(target.GetColorTexture(), color);
        EXPECT_TRUE(target.IsSRGB());
        const GLenum textureTarget = multisampled ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
        // The width is taken from the colour texture and the height from the depth texture, so
        // both must have been redefined.
        EXPECT_EQ(TextureLevelParameter(textureTarget, color->GetName(), GL_TEXTURE_WIDTH), 9);
        EXPECT_EQ(TextureLevelParameter(textureTarget, target.GetDepthTexture()->GetName(), GL_TEXTURE_HEIGHT), 7);
        EXPECT_EQ(TextureLevelParameter(textureTarget, color->GetName(), GL_TEXTURE_INTERNAL_FORMAT),
                  GL_SRGB8_ALPHA8);

        // Drawing after the resize shows that the framebuffer still works with its new
        // attachments. Blue at full strength reads the same in sRGB and linear form.
        ClearTo(target, 0.0f, 0.0f, 1.0f, 1.0f);
        KZ::RenderTarget plain;
        ASSERT_EQ(plain.Init(9, 7, false, false, true, false), 0);
        if (multisampled) Resolve(target, plain);
        EXPECT_TRUE(AllPixelsAre(ReadRGBA(multisampled ? plain : target, 9, 7), {0, 0, 255, 255}));
    }
}

TEST_F(RenderTargetTest, ZeroNegativeAndOversizedSizesAreClamped) {
    const int limit = QvTest::GetInteger(GL_MAX_TEXTURE_SIZE);
    // Each axis is clamped on its own: -5 x 3 becomes 1 x 3, and a width one above the driver's
    // limit falls to the limit while the height stays 2. The small height also keeps the oversized
    // case cheap in memory.
    const struct {
        int width, height, expectedWidth, expectedHeight;
    } cases[] = {
        {0, 0, 1, 1},
        {-5, 3, 1, 3},
        {4, -1, 4, 1},
        {limit + 1, 2, limit, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        for (const bool multisampled : {false, true}) {
            LogRecorder log;
            KZ::RenderTarget target;
            const int result = multisampled ? target.InitMultisampled(c.width, c.height, true, false, true, false)
                                            : target.Init(c.width, c.height, true, false, true, false);
            // Clamping counts as success, so the result is 0 and the adjustment shows only in the
            // size and the warning.
            EXPECT_EQ(result, 0);
            int width = 0, height = 0;
            target.GetSize(width, height);
            EXPECT_EQ(width, c.expectedWidth);
            EXPECT_EQ(height, c.expectedHeight);
            EXPECT_TRUE(log.Contains("W: Render target size")) << log.Text();
        }
    }

    KZ::RenderTarget target;
    ASSERT_EQ(target.Init(3, 3, false, false, true, false), 0);
    // Created after Init, so the warning found below can only come from the resize.
    LogRecorder log;
    target.Resize(0, 3);
    int width = 0, height = 0;
    target.GetSize(width, height);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 3);
    EXPECT_TRUE(log.Contains("W: Render target size 0 x 3 is not allowed, using 1 x 3"));
}

TEST_F(RenderTargetTest, ReinitSwitchesFormKeepingSizeAndFlags) {
    KZ::RenderTarget target;
    ASSERT_EQ(target.Init(5, 5, true, false, false, true), 0);
    const KZ::TexturePtr first = target.GetColorTexture();
    // Another target is bound across both switches, so a Reinit that left its own binding or
    // viewport behind would be noticed.
    KZ::RenderTarget other;
    ASSERT_EQ(other.Init(1, 1, false, false, true, false), 0);
    other.Bind();
    glViewport(0, 0, 1, 1);

    target.Reinit(true);
    EXPECT_EQ(QvTest::GetInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(other.GetName()));
    EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 0, 1, 1}));
    // A GL texture name keeps the target of its first binding, so a 2D texture cannot become a
    // multisampled one and a new object is needed.
    EXPECT_NE(target.GetColorTexture(), first);
    // The depth flag given to Init still applies, so the depth limit takes part in the expected
    // count. The GL_SRGB8 format below likewise follows from alpha off and sRGB on.
    EXPECT_EQ(target.GetSamples(), ExpectedSamples(true));
    EXPECT_EQ(TextureLevelParameter(GL_TEXTURE_2D_MULTISAMPLE, target.GetColorTexture()->GetName(),
                                    GL_TEXTURE_INTERNAL_FORMAT),
              GL_SRGB8);

    target.Reinit(false);
    // A sample count of 0 marks the single-sampled form.
    EXPECT_EQ(target.GetSamples(), 0);
    EXPECT_TRUE(target.HasDepth());
    ClearTo(target, 1.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_TRUE(AllPixelsAre(ReadRGBA(target, 5, 5), {255, 255, 0, 255}));
}

TEST_F(RenderTargetTest, InitWithoutDepthDropsAnEarlierDepthAttachment) {
    KZ::RenderTarget target;
    ASSERT_EQ(target.Init(2, 2, true, false, true, false), 0);
    // The second Init reuses the same object, so the depth texture of the first must be detached
    // as well as forgotten. The attachment type GL_NONE confirms the detachment on the GL side.
    ASSERT_EQ(target.Init(2, 2, false, false, true, false), 0);
    EXPECT_EQ(target.GetDepthTexture(), nullptr);
    target.Bind();
    GLint type = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &type);
    EXPECT_EQ(type, GL_NONE);
    target.Unbind();
}

TEST_F(RenderTargetTest, AttachedColourTextureReceivesTheDrawing) {
    KZ::RenderTarget target;
    ASSERT_EQ(target.Init(3, 3, false, false, true, false), 0);
    KZ::TexturePtr texture = KZ::Texture::Create();
    texture->Bind(0);
    // Storage is allocated before attaching, since a texture without an image would make the
    // framebuffer incomplete. Its size matches the target's 3 x 3.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 3, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    texture->Unbind();

    target.AttachColorTexture(texture);
    EXPECT_EQ(target.GetColorTexture(), texture);
    EXPECT_EQ(QvTest::GetInteger(GL_FRAMEBUFFER_BINDING), 0);
    ClearTo(target, 0.0f, 1.0f, 1.0f, 1.0f);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    // The pixels are fetched from the texture itself rather than through the framebuffer, which
    // proves that the clear landed in this texture.
    std::vector<uint8_t> pixels(3 * 3 * 4, 0);
    texture->Bind(0);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    texture->Unbind();
    EXPECT_TRUE(AllPixelsAre(pixels, {0, 255, 255, 255}));

    LogRecorder log;
    // A null texture is refused with a warning, and the earlier attachment stays in place.
    target.AttachColorTexture(nullptr);
    EXPECT_EQ(target.GetColorTexture(), texture);
    EXPECT_TRUE(log.Contains("W: No texture given"));
}

TEST_F(RenderTargetTest, BindColorTextureUsesTheFormsTarget) {
    KZ::RenderTarget single;
    ASSERT_EQ(single.Init(2, 2, false, false, true, false), 0);
    // Binding queries report on the active unit. A unit other than 0 therefore shows that the call
    // switches units before it binds.
    single.BindColorTexture(4);
    EXPECT_EQ(QvTest::GetInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE4);
    EXPECT_EQ(QvTest::GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(single.GetColorTexture()->GetName()));
    single.GetColorTexture()->Unbind();

    KZ::RenderTarget multi;
    ASSERT_EQ(multi.InitMultisampled(2, 2, false, false, true, false), 0);
    multi.BindColorTexture(5);
    EXPECT_EQ(QvTest::GetInteger(GL_TEXTURE_BINDING_2D_MULTISAMPLE), static_cast<GLint>(multi.GetColorTexture()->GetName()));
    // The texture is unbound while unit 5 is still active. Unit 0 is selected only afterwards, for
    // the code that follows.
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    glActiveTexture(GL_TEXTURE0);

    LogRecorder log;
    KZ::RenderTarget empty;
    empty.BindColorTexture(0);
    EXPECT_TRUE(log.Contains("W: Render target has no colour texture"));
}

TEST_F(RenderTargetTest, BindingBeforeCreationIsRefused) {
    LogRecorder log;
    KZ::RenderTarget target;
    target.Bind();
    target.BindRead();
    target.BindDraw();
    // The refused binds must leave the default framebuffer current, not some invalid name.
    EXPECT_EQ(QvTest::GetInteger(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_TRUE(log.Contains("W: Framebuffer not created yet, bind refused"));
}

TEST_F(RenderTargetTest, BindReadAndDrawUseSeparateTargets) {
    KZ::RenderTarget a, b;
    ASSERT_EQ(a.Init(1, 1, false, false, true, false), 0);
    ASSERT_EQ(b.Init(1, 1, false, false, true, false), 0);
    a.BindRead();
    b.BindDraw();
    EXPECT_EQ(QvTest::GetInteger(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(a.GetName()));
    EXPECT_EQ(QvTest::GetInteger(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(b.GetName()));
    // Unbind clears the read and the draw binding together, although this target was bound for
    // reading only.
    a.Unbind();
    EXPECT_EQ(QvTest::GetInteger(GL_READ_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(QvTest::GetInteger(GL_DRAW_FRAMEBUFFER_BINDING), 0);
}

TEST_F(RenderTargetTest, DestructionDeletesTheFramebufferAndTextures) {
    // The names are copied out because the target no longer exists when they are checked.
    GLuint framebuffer = 0, color = 0, depth = 0;
    {
        KZ::RenderTarget target;
        ASSERT_EQ(target.Init(2, 2, true, false, true, false), 0);
        framebuffer = target.GetName();
        color = target.GetColorTexture()->GetName();
        depth = target.GetDepthTexture()->GetName();
        // Confirms that the name was live. Otherwise the later check could pass for a framebuffer
        // that had not existed at all.
        ASSERT_TRUE(glIsFramebuffer(framebuffer));
    }
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
    EXPECT_FALSE(glIsTexture(color));
    EXPECT_FALSE(glIsTexture(depth));
}

// ---------------------------------------------------------------------------------------

class FloatFBOTest : public QvTest::GLTest {};

// Reads the red channel as floats, which keeps values outside 0 to 1. The filler -1 differs from
// the values the tests clear to, so an unwritten entry is noticed.
std::vector<float> ReadRed(KZ::FBO& target, int width, int height) {
    target.BindRead();
    std::vector<float> values(static_cast<size_t>(width) * height, -1.0f);
    glReadPixels(0, 0, width, height, GL_RED, GL_FLOAT, values.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return values;
}

TEST_F(FloatFBOTest, HoldsUnclampedFloats) {
    KZ::FloatFBO target;
    EXPECT_EQ(target.GetName(), KZ::FBO::k_noName);
    EXPECT_EQ(target.GetTextureName(), 0u);
    ASSERT_EQ(target.Init(3, 2), 0);
    // This kind of target exposes its texture by name through GetTextureName, and GetColorTexture
    // stays null even after Init.
    EXPECT_EQ(target.GetColorTexture(), nullptr);
    EXPECT_EQ(TextureLevelParameter(GL_TEXTURE_2D, target.GetTextureName(), GL_TEXTURE_INTERNAL_FORMAT), GL_R32F);
    // A normalised format would clamp 7.5 to 1, so reading 7.5 back needs real float storage.
    ClearTo(target, 7.5f, 0.0f, 0.0f, 0.0f);
    for (const float v : ReadRed(target, 3, 2)) EXPECT_FLOAT_EQ(v, 7.5f);
}

TEST_F(FloatFBOTest, ResizeRebuildsAndRestoresBindingAndViewport) {
    KZ::FloatFBO target;
    ASSERT_EQ(target.Init(2, 2), 0);
    ClearTo(target, -2.0f, 0.0f, 0.0f, 0.0f);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    target.Resize(2, 2);  // unchanged: contents stay
    for (const float v : ReadRed(target, 2, 2)) EXPECT_FLOAT_EQ(v, -2.0f);

    KZ::RenderTarget other;
    ASSERT_EQ(other.Init(1, 1, false, false, true, false), 0);
    // As with the render target, a foreign binding and viewport must survive the rebuild.
    other.Bind();
    glViewport(0, 0, 1, 1);
    target.Resize(6, 1);
    EXPECT_EQ(QvTest::GetInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(other.GetName()));
    EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 0, 1, 1}));
    EXPECT_EQ(TextureLevelParameter(GL_TEXTURE_2D, target.GetTextureName(), GL_TEXTURE_WIDTH), 6);
    ClearTo(target, 0.125f, 0.0f, 0.0f, 0.0f);
    for (const float v : ReadRed(target, 6, 1)) EXPECT_FLOAT_EQ(v, 0.125f);

    LogRecorder log;
    // Zero is raised to 1 on both axes, with a warning that quotes the requested size.
    target.Resize(0, 0);
    int width = 0, height = 0;
    target.GetSize(width, height);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
    EXPECT_TRUE(log.Contains("W: Render target size 0 x 0"));
}

TEST_F(FloatFBOTest, BindTextureAndDestruction) {
    GLuint framebuffer = 0, texture = 0;
    {
        KZ::FloatFBO target;
        ASSERT_EQ(target.Init(2, 2), 0);
        target.BindTexture(2);
        EXPECT_EQ(QvTest::GetInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
        EXPECT_EQ(QvTest::GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(target.GetTextureName()));
        // The order matters: the texture is released while unit 2 is active, then unit 0 is
        // selected again.
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
        framebuffer = target.GetName();
        texture = target.GetTextureName();
    }
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
    EXPECT_FALSE(glIsTexture(texture));
}

}  // namespace
