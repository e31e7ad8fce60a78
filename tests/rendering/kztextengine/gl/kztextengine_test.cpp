/*
 * Draws text through the shared text engine, reads the pixels back and compares the ink with what
 * the engine measured or laid out. DrawText queues glyph quads in a batch and Render draws them,
 * so a test can look at the queued vertices in between or at the image afterwards. The label
 * texture tests go through a factory and read its textures instead. The engine outlives each test,
 * so a test must leave the batch empty, and the fixture sets the screen and projection sizes anew
 * each time.
 */
#include "rendering/kztextengine/kztextengine.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "rendering/kzfbo/kzfbo.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzshader/kzshader.h"
#include "kzframework/kzstatistics.h"
#include "rendering/kztextengine/kzfontlist.h"
#include "rendering/kztextengine/kzglyphbatch.h"
#include "rendering/kztextengine/labeltexturefactory.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

// Size of the offscreen target and also of the projection, so one unit of text position is one
// pixel.
constexpr int k_width = 256;
constexpr int k_height = 64;

// Fixture that sets the engine up on first use only and offers a render and read-back helper.
class TextEngineTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
        if (!engine.IsInitialised()) {
            engine.Init(KZ::ReadFontList());
            // Styles are numbered in the order they are added: the tests rely on "Regular" being 0
            // and "Outlined" being 1.
            engine.AddFontStyle("Regular", 20, 0, 0);
            engine.AddFontStyle("Outlined", 20, 2, 0);
            ASSERT_EQ(s_shader.Load("", "text", KZ::FileSystem::OpenFile("shaders/textShader.vs"),
                                    KZ::FileSystem::OpenFile("shaders/textShader.fs"), KZ::FileHandle()),
                      0);
            ASSERT_TRUE(s_shader.IsLinked());
            engine.SetShader(&s_shader);
        }
        // Repeated before each test because some tests change these sizes. At 72 dpi one point is
        // one pixel.
        engine.SetScreenSize(72, 72);
        engine.SetProjectionSize({k_width, k_height});
    }

    // The engine keeps a pointer to the program until the end of the program's tests.
    static void TearDownTestSuite() {
        // The order matters: the engine lets go of the program before it is reset, and the reset
        // comes before the base class's teardown.
        KZ::TextEngine::GetInstance().SetShader(nullptr);
        s_shader.Reset();
        GLTest::TearDownTestSuite();
    }

    // Draws the queued texts into a fresh target and reads it back, top row first.
    static std::vector<uint8_t> RenderToPixels() {
        KZ::RenderTarget target;
        EXPECT_EQ(target.Init(k_width, k_height, false, false, true, false), 0);
        target.Bind();
        glViewport(0, 0, k_width, k_height);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_DEPTH_TEST);
        KZ::TextEngine::GetInstance().Render();
        std::vector<uint8_t> pixels(static_cast<size_t>(k_width * k_height * 4));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, k_width, k_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glDisable(GL_BLEND);
        target.Unbind();
        std::vector<uint8_t> flipped(pixels.size());
        // glReadPixels delivers the bottom row first. Row 0 of the result is taken from row 63, so
        // y grows downwards as it does in the text positions.
        for (int y = 0; y < k_height; ++y) {
            std::copy_n(pixels.begin() + (k_height - 1 - y) * k_width * 4, k_width * 4,
                        flipped.begin() + y * k_width * 4);
        }
        return flipped;
    }

    // Static because the engine holds its address across tests, while the fixture object is
    // created anew for each one.
    static KZ::Shader s_shader;
};

KZ::Shader TextEngineTest::s_shader;

// The returned pointer leads into the vector and is valid only as long as that vector lives
// unchanged.
const uint8_t* Pixel(const std::vector<uint8_t>& pixels, int x, int y) {
    return &pixels[static_cast<size_t>((y * k_width + x) * 4)];
}

// Compares green with the other channels so that faint edges count but grey ones do not. The
// caption colour (96, 192, 96) at a quarter over black is (24, 48, 24) and passes, as 48 > 44;
// half-covered white (128, 128, 128) fails.
bool IsGreen(const uint8_t* p) { return p[1] > 40 && p[1] > p[0] + 20 && p[1] > p[2] + 20; }
bool IsLit(const uint8_t* p) { return p[0] > 8 || p[1] > 8 || p[2] > 8; }

TEST_F(TextEngineTest, BoldGreenCaptionLandsWhereMeasured) {
    KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
    const KZ::TextEngine::Colour white = {255, 255, 255, 255};
    const std::string caption = "<b><c#60c060ff>Time</c></b>";
    const std::string text = caption + " 1.0";
    float extent = 0.0f;
    const auto captionSize = engine.MeasureText(caption, white, 0, &extent);
    const auto textSize = engine.MeasureText(text, white, 0);
    ASSERT_GT(captionSize[0], 20);
    ASSERT_GT(textSize[0], captionSize[0]);
    ASSERT_GT(extent, 10.0f);

    const int left = 10;
    const int baseline = 40;
    // The position is the left end of the baseline, not a corner of the text box.
    engine.DrawText(text, white, 0, {static_cast<float>(left), static_cast<float>(baseline)}, 0, false);
    const std::vector<uint8_t> pixels = RenderToPixels();

    int green = 0;
    int white_lit = 0;
    for (int y = 0; y < k_height; ++y) {
        for (int x = 0; x < k_width; ++x) {
            const uint8_t* p = Pixel(pixels, x, y);
            if (!IsLit(p)) continue;
            // Every lit pixel lies in the measured box (the padding of 5 allows for bearings).
            EXPECT_GE(x, left - 2) << x << "," << y;
            EXPECT_LT(x, left + textSize[0]) << x << "," << y;
            EXPECT_GE(y, baseline - static_cast<int>(extent)) << x << "," << y;
            EXPECT_LE(y, baseline + 6) << x << "," << y;
            if (IsGreen(p)) {
                ++green;
                EXPECT_LT(x, left + captionSize[0]) << "green beyond the caption at " << x;
            } else if (p[0] > 128 && p[1] > 128 && p[2] > 128) {
                ++white_lit;
                // The measured caption includes the padding of 5, so the text after it can begin
                // that much earlier; 6 leaves one more pixel.
                EXPECT_GE(x, left + captionSize[0] - 6) << "white inside the caption at " << x;
            }
        }
    }
    // These minimums keep the checks in the loop from passing on an empty image.
    EXPECT_GT(green, 60);
    EXPECT_GT(white_lit, 10);

    // Bold covers more pixels than the regular face.
    auto countGreen = [&](const std::string& t) {
        engine.DrawText(t, white, 0, {10.0f, 40.0f}, 0, false);
        const std::vector<uint8_t> image = RenderToPixels();
        int count = 0;
        for (int y = 0; y < k_height; ++y)
            for (int x = 0; x < k_width; ++x) count += IsGreen(Pixel(image, x, y)) ? 1 : 0;
        return count;
    };
    // C++ leaves open which of the two calls runs first. That does no harm, because each one draws
    // and empties the batch itself.
    EXPECT_GT(countGreen("<b><c#60c060ff>Time</c></b>"), countGreen("<c#60c060ff>Time</c>"));
}

TEST_F(TextEngineTest, OutlinedStyleAndUnicodeDraw) {
    KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
    const KZ::TextEngine::Colour white = {255, 255, 255, 255};
    // The text holds a three-byte UTF-8 character and then 0xFF, a byte that never occurs in valid
    // UTF-8; neither may keep the rest from being drawn.
    engine.DrawText("Ab \xe2\x82\xac \xff", white, 1, {10.0f, 40.0f}, 0, false);
    const std::vector<uint8_t> pixels = RenderToPixels();
    int lit = 0;
    for (size_t k = 0; k < pixels.size(); k += 4) lit += IsLit(&pixels[k]) ? 1 : 0;
    EXPECT_GT(lit, 50);
}

TEST_F(TextEngineTest, ManyQuadsFlushInsteadOfOverflowing) {
    KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
    const KZ::TextEngine::Colour white = {255, 255, 255, 255};
    // The counter is shared by the whole process, so only its growth is compared.
    const int drawCalls = KZ::Statistics::GetInstance().GetDrawCalls();
    engine.DrawText(std::string(3000, 'x'), white, 0, {0.0f, 30.0f}, 0, false);
    EXPECT_EQ(KZ::Statistics::GetInstance().GetDrawCalls(), drawCalls + 1);
    // Each x is one quad of four vertices. The batch is drawn once when 2048 quads are full, which
    // leaves 3000 - 2048 = 952 quads, or 3808 vertices, waiting for Render.
    EXPECT_EQ(engine.GetBatch()->GetVertexCount(), (3000 - 2048) * 4);
    engine.Render();
    EXPECT_EQ(engine.GetBatch()->GetVertexCount(), 0);
}

TEST_F(TextEngineTest, UnknownStyleIsRefused) {
    KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
    QvTest::LogRecorder log;
    const KZ::TextEngine::Colour white = {255, 255, 255, 255};
    engine.DrawText("refused", white, 42, {0.0f, 30.0f}, 0, false);
    engine.DrawText("refused", white, -1, {0.0f, 30.0f}, 0, false);
    // Styles past the end and below zero are both refused before any quad is queued.
    EXPECT_EQ(engine.GetBatch()->GetVertexCount(), 0);
    EXPECT_EQ(engine.MeasureText("refused", white, 42), (std::array<int32_t, 2>{0, 0}));
    EXPECT_TRUE(log.Contains("font style 42 refused"));
    EXPECT_EQ(engine.GetFontIndex("Outlined"), 1);
    // An unknown name gives 0, which is also the index of "Regular", so the result alone does not
    // tell a missing style.
    EXPECT_EQ(engine.GetFontIndex("Nothing"), 0);
}

TEST_F(TextEngineTest, WordWrapMeasuresWithTheEngine) {
    KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
    const KZ::TextEngine::Colour none = {0, 0, 0, 0};
    const int32_t twoWords = engine.MeasureText("one two", none, 0)[0];
    // The limit is exactly the width of "one two", so a line that just fits is kept whole. The
    // break replaces the blank before "three", and the last word keeps a trailing blank.
    EXPECT_EQ(engine.GetWordWrappedString("one two three", twoWords, 0), "one two<n>three ");
    QvTest::LogRecorder log;
    // Three pixels cannot hold even one word; the result is then empty and the reason goes to the
    // log.
    EXPECT_EQ(engine.GetWordWrappedString("one", 3, 0), "");
    EXPECT_TRUE(log.Contains("maxWidth must accomodate"));
}

TEST_F(TextEngineTest, LabelTexturesEvictTheOldestPastOneHundred) {
    LabelTextureFactory factory;
    factory.Init();
    const glm::vec4 white(255.0f);
    const glm::vec4 clear(0.0f);
    std::vector<KZ::TexturePtr> textures;
    // Runs to 100 inclusive, so 101 labels are made and the first one is pushed out. Keeping all
    // the pointers also keeps that texture alive, so a later one cannot turn up at its address and
    // spoil the comparisons.
    for (int k = 0; k <= 100; ++k) {
        textures.push_back(factory.GetLabelTexture("label " + std::to_string(k), white, clear, 0, {64, 32}, false));
    }
    EXPECT_EQ(factory.GetCacheSize(), 100u);
    // The second text is still cached; the same text with another size is the first texture.
    EXPECT_EQ(factory.GetLabelTexture("label 1", white, clear, 0, {128, 64}, false), textures[1]);
    // The first was evicted: a new texture, and the second text goes next.
    const KZ::TexturePtr again = factory.GetLabelTexture("label 0", white, clear, 0, {64, 32}, false);
    EXPECT_NE(again, textures[0]);
    // "label 1" was fetched again above and is still the next to go: age counts from when a label
    // was made, and a cache hit does not renew it.
    EXPECT_NE(factory.GetLabelTexture("label 1", white, clear, 0, {64, 32}, false), textures[1]);
    // The evicted texture still works for its holder, and it holds the rendered text.
    ASSERT_NE(textures[0]->GetName(), 0u);
    textures[0]->Bind(0);
    std::vector<uint8_t> texels(64 * 32 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    textures[0]->Unbind();
    int lit = 0;
    // The label was made with a fully transparent background, so alpha above the small threshold
    // marks glyph ink.
    for (size_t k = 0; k < texels.size(); k += 4) lit += texels[k + 3] > 8 ? 1 : 0;
    EXPECT_GT(lit, 20);
}

// A label texture read back holds its text upright where the text engine lays it out: the
// first row is the text's top (billboards show row 0 at their top), each glyph's ink inside
// its quad. Two lines of different length tell top from bottom.
TEST_F(TextEngineTest, ALabelTextureHoldsItsTextUprightWhereLaidOut) {
    KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
    const KZ::TextEngine::Colour white = {255, 255, 255, 255};
    const std::string text = "Wide top line<n>x";
    const std::array<int32_t, 2> extent = engine.MeasureText(text, white, 0);
    ASSERT_GT(extent[0], 40);
    ASSERT_GT(extent[1], 30);
    // The texture gets exactly the measured size, so text centred in it should fill it from edge
    // to edge.
    const int w = extent[0], h = extent[1];

    LabelTextureFactory factory;
    factory.Init();
    const KZ::TexturePtr texture =
        factory.GetLabelTexture(text, glm::vec4(255.0f), glm::vec4(0.0f), 0, {w, h}, false);
    std::vector<uint8_t> texels(size_t(w) * size_t(h) * 4);
    texture->Bind(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    texture->Unbind();

    // The engine's layout of the same label: its glyph quads, in texture pixels from the top.
    engine.SetScreenSize(72, 72);
    // The projection takes the texture's size, so the quads queued next can be converted to its
    // pixels. They are only read from the batch and never rendered.
    engine.SetProjectionSize({w, h});
    engine.DrawText(text, white, 0, {float(w) / 2.0f, float(h) / 2.0f},
                    KZ::GlyphBatch::k_alignHCenter | KZ::GlyphBatch::k_alignVCenter, false);
    struct Box {
        int x0, y0, x1, y1;
    };
    std::vector<Box> boxes;
    const KZ::GlyphBatch& batch = *engine.GetBatch();
    for (int q = 0; q + 3 < batch.GetVertexCount(); q += 4) {
        // Quad corners: (x0, top), (x1, top), (x0, bottom), (x1, bottom); the program adds
        // (-1, +1) to reach clip space.
        const KZ::GlyphVertex& a = batch.GetVertices()[q];
        const KZ::GlyphVertex& d = batch.GetVertices()[q + 3];
        // Before the program's shift, x runs from 0 to 2 and y from 0 down to -2 across the
        // texture. With w = 100 and h = 40, a corner at (0.5, -0.5) is pixel (25, 10); the box
        // starts at (24, 9), as one pixel is added on each side for rounding.
        boxes.push_back({int(std::floor(a.x / 2.0f * float(w))) - 1, int(std::floor(-a.y / 2.0f * float(h))) - 1,
                         int(std::ceil(d.x / 2.0f * float(w))) + 1, int(std::ceil(-d.y / 2.0f * float(h))) + 1});
    }
    // Without this the quads would stay queued and show up in the next test that draws.
    engine.GetBatch()->Clear();
    ASSERT_EQ(boxes.size(), 12u);  // every character but the blanks

    std::vector<int> inkPerBox(boxes.size(), 0);
    int ink = 0, stray = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Only texels at least half opaque count as ink, so soft edges reaching past a box do
            // not matter.
            if (texels[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] < 128) continue;
            ++ink;
            bool inside = false;
            // Neighbouring boxes can overlap, so the search goes on after a hit and credits the
            // texel to each box that holds it.
            for (size_t b = 0; b < boxes.size(); ++b)
                if (x >= boxes[b].x0 && x < boxes[b].x1 && y >= boxes[b].y0 && y < boxes[b].y1) {
                    inside = true;
                    ++inkPerBox[b];
                }
            stray += inside ? 0 : 1;
        }
    EXPECT_GT(ink, 100);
    EXPECT_EQ(stray, 0) << "ink outside the glyphs' quads: the text is not where it was laid out";
    // Catches text that is shifted or upside down but still lands within some boxes: another
    // glyph's box would then stay empty.
    for (size_t b = 0; b < boxes.size(); ++b) EXPECT_GT(inkPerBox[b], 0) << "glyph " << b << " left empty";
    // The long line is the top one.
    int topHalf = 0;
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w; ++x) topHalf += texels[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] >= 128;
    // Upside down, only the single x would lie in the upper half, far short of three quarters of
    // the ink.
    EXPECT_GT(topHalf, ink * 3 / 4);
}

// Texts placed in a texture (a controller display's lines): each one's first baseline starts
// at its point, over the background.
TEST_F(TextEngineTest, PlacedTextsStartAtTheirBaselinePoints) {
    LabelTextureFactory factory;
    factory.Init();
    const int w = 150, h = 75;
    const KZ::TexturePtr texture = factory.RenderTexts(nullptr, {{"HH", {10.0f, 20.0f}, 0, false}, {"HH", {80.0f, 55.0f}, 0, false}},
                                                       glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), {w, h});
    std::vector<uint8_t> texels(size_t(w) * size_t(h) * 4);
    texture->Bind(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    texture->Unbind();
    struct Ink {
        // The box starts inside out, with minimums above any coordinate here and maximums at -1,
        // so the first ink pixel sets all four sides.
        int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1, count = 0;
    } left, right;
    int transparent = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &texels[(size_t(y) * size_t(w) + size_t(x)) * 4];
            // Red is 0 where no white glyph was drawn, so these are background pixels, and their
            // alpha must be close to 255.
            transparent += p[0] == 0 && p[3] < 250;
            if (p[0] < 128) continue;
            // The texts start at x = 10 and x = 80, so column 60 separates them as long as the
            // first is less than 50 pixels wide.
            Ink& ink = x < 60 ? left : right;
            // The new value is built completely from the old one before it is assigned, so all the
            // sides and the count stay consistent.
            ink = {std::min(ink.x0, x), std::min(ink.y0, y), std::max(ink.x1, x), std::max(ink.y1, y), ink.count + 1};
        }
    EXPECT_EQ(transparent, 0) << "the background away from the glyphs is opaque";
    for (const auto& [ink, at] : {std::pair{left, glm::ivec2(10, 20)}, std::pair{right, glm::ivec2(80, 55)}}) {
        SCOPED_TRACE(at.x);
        // With too little ink the box could still be inside out, and the position checks below
        // would mean nothing.
        ASSERT_GT(ink.count, 20);
        // The tolerance leaves room for the gap between a glyph's starting point and its first
        // ink.
        EXPECT_NEAR(ink.x0, at.x, 3);
        // Capitals stand on the baseline, a cap height above it.
        EXPECT_NEAR(ink.y1, at.y, 2);
        EXPECT_GT(ink.y1 - ink.y0, 6);
    }
}

// A glyph is rasterised for the resolution it is laid out at: text laid out at 72 dpi and
// then at 328 dpi (the same low byte of the screen width) is four and a half times as wide,
// not the 72 dpi glyphs again.
TEST_F(TextEngineTest, EachResolutionLaysOutItsOwnGlyphs) {
    KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
    const KZ::TextEngine::Colour white = {255, 255, 255, 255};
    const std::string text = "Resolution 42";
    engine.SetScreenSize(72, 72);
    const int32_t small = engine.MeasureText(text, white, 0)[0];
    engine.SetScreenSize(328, 328);
    const int32_t large = engine.MeasureText(text, white, 0)[0];
    engine.SetScreenSize(72, 72);
    // Returning to the first resolution must give exactly the first width, so the large glyphs
    // have not replaced the small ones.
    EXPECT_EQ(engine.MeasureText(text, white, 0)[0], small);
    // The ratio 328 / 72 is about 4.56, and the tolerance takes up the rounding of both widths to
    // whole pixels. Reusing the small glyphs would give about 1.
    EXPECT_NEAR(double(large) / double(small), 328.0 / 72.0, 0.3) << small << " and " << large << " pixels";
}

}  // namespace
