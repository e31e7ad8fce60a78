// Text engine timings under an OpenGL context (run with xvfb-run): microseconds per
// DrawText for a cached layout and for texts laid out afresh, and glyphs rasterised into
// the atlas per second. References measured in the same run: hashing the text twice (the
// floor of a cached call) and FreeType loading and rendering the same glyphs without an atlas.
#include <epoxy/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <xxhash.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzfbo/kzglwindow.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kztextengine/kzfontlist.h"
#include "rendering/kztextengine/kztextengine.h"
#include "benchconditions.h"

namespace {

// Reads the clock when called, so it has to come straight after the measured loop; work placed
// between the two would be counted.
double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    KZ::GLWindowSettings settings;
    settings.width = 512;
    settings.height = 256;
    auto window = KZ::GLWindow::Create(settings);
    if (!window) {
        std::fprintf(stderr, "No OpenGL context: run under xvfb-run\n");
        return 1;
    }
    // OpenGL calls act on the context current on this thread, so this precedes the shader, the
    // target and the drawing.
    window->MakeCurrent();
    KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
    const std::vector<KZ::Typeface> typefaces = KZ::ReadFontList();
    engine.Init(typefaces);
    const int32_t style = engine.AddFontStyle("Regular", 20, 0, 0);
    KZ::Shader shader;
    shader.Load("", "text", KZ::FileSystem::OpenFile("shaders/textShader.vs"),
                KZ::FileSystem::OpenFile("shaders/textShader.fs"), KZ::FileHandle());
    engine.SetShader(&shader);
    engine.SetScreenSize(72, 72);
    engine.SetProjectionSize({512, 256});
    KZ::RenderTarget target;
    target.Init(512, 256, false, false, true, false);
    target.Bind();
    glViewport(0, 0, 512, 256);

    const KZ::TextEngine::Colour white = {255, 255, 255, 255};
    const std::string text = "<b><c#60c060ff>Time (s):  </c></b>12.5";
    constexpr int k_draws = 200000;
    // Warm the atlas with every glyph the texts use.
    engine.DrawText(text + "0123456789 Frame", white, style, {10.0f, 40.0f}, 0, false);
    engine.Render();

    auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < k_draws; ++k) {
        engine.DrawText(text, white, style, {10.0f, 40.0f}, 0, false);
        // Clears the batch after every 64th draw, at k = 63, 127 and so on, so it does not pile up
        // 200000 texts. Nothing is rendered inside the loop, so the figure is the cost of DrawText
        // plus a share of the clearing.
        if (k % 64 == 63) engine.GetBatch()->Clear();
    }
    // Seconds per draw scaled to microseconds: 0.1 s over 200000 draws is 0.5 us.
    const double cached = Seconds(start) / k_draws * 1e6;
    engine.GetBatch()->Clear();

    uint32_t sink = 0;
    start = std::chrono::steady_clock::now();
    for (int k = 0; k < k_draws; ++k) {
        // The changing seed makes each text hash a new computation, and folding the results into a
        // value printed at the end keeps the loop from being optimised away.
        sink ^= XXH32(text.data(), text.size(), static_cast<uint32_t>(k)) ^ XXH32(white.data(), 16, 0);
    }
    const double hashing = Seconds(start) / k_draws * 1e6;

    constexpr int k_fresh = 20000;
    std::vector<std::string> texts;
    // Built before the clock starts, so string formatting is not timed. Counting from 100000 gives
    // every text six digits and thus the same length, from "Frame 100000 of 9" to "Frame 119999 of
    // 9", with no text repeated.
    for (int k = 0; k < k_fresh; ++k) texts.push_back("Frame " + std::to_string(100000 + k) + " of 9");
    start = std::chrono::steady_clock::now();
    for (int k = 0; k < k_fresh; ++k) {
        engine.DrawText(texts[static_cast<size_t>(k)], white, style, {10.0f, 40.0f}, 0, false);
        if (k % 64 == 63) engine.GetBatch()->Clear();
    }
    const double uncached = Seconds(start) / k_fresh * 1e6;
    // 20000 is not a multiple of 64, so the last 32 draws are still in the batch here.
    engine.GetBatch()->Clear();

    // Rasterisation: every glyph index of the face in a new style, so none is cached.
    const int32_t fresh = engine.AddFontStyle("Fresh", 24, 0, 0);
    constexpr uint32_t k_glyphs = 3000;
    // The counter is a running total that already includes the glyphs drawn above, so the
    // difference around the loop is what counts.
    const uint64_t before = engine.GetAtlas()->GetRasterisedCount();
    start = std::chrono::steady_clock::now();
    // Starts at 1 because index 0 is the font's missing-glyph shape.
    for (uint32_t g = 1; g <= k_glyphs; ++g) engine.GetGlyph(g, 0, fresh, KZ::WidthKey(72));
    const double rasterSeconds = Seconds(start);
    const uint64_t rasterised = engine.GetAtlas()->GetRasterisedCount() - before;

    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    const std::string path = KZ::FileSystem::GetAbsolutePath(typefaces.at(0).paths[0], KZ::Location::Resources).string();
    // Stays 0 if the face cannot be opened; the printing below tests for that before dividing.
    double referenceRate = 0.0;
    if (FT_New_Face(library, path.c_str(), 0, &face) == 0) {
        // FreeType takes sizes in 64ths of a point, so 24 * 64 is 24 points, and at 72 dpi a point
        // is one pixel. A width of 0 means the same as the height.
        FT_Set_Char_Size(face, 0, 24 * 64, 72, 72);
        start = std::chrono::steady_clock::now();
        int rendered = 0;
        for (uint32_t g = 1; g <= k_glyphs; ++g) {
            // Embedded bitmaps are ignored so that outlines are really rasterised. Only glyphs
            // that both load and render are counted, so an index beyond the end of the face does
            // not raise the rate.
            if (FT_Load_Glyph(face, g, FT_LOAD_NO_BITMAP) == 0 && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0)
                ++rendered;
        }
        referenceRate = rendered / Seconds(start);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    const double rate = static_cast<double>(rasterised) / rasterSeconds;

    // In the two DrawText rows a higher ratio means slower; in the glyph row, which compares
    // rates, higher means faster.
    std::printf("DrawText cached     %8.3f us   reference (two XXH32 of the text) %8.3f us   ratio %6.1fx\n", cached,
                hashing, cached / hashing);
    std::printf("DrawText uncached   %8.3f us   (a new text each call, glyphs already in the atlas)  %6.1fx cached\n",
                uncached, uncached / cached);
    std::printf("Glyphs rasterised   %8.0f /s   reference (FreeType load+render, no atlas) %8.0f /s   ratio %5.2f\n",
                rate, referenceRate, referenceRate > 0 ? rate / referenceRate : 0.0);
    std::printf("(%llu glyphs rasterised, atlas reset %llu times; hash sink %u)\n",
                static_cast<unsigned long long>(rasterised),
                static_cast<unsigned long long>(engine.GetAtlas()->GetGeneration()), sink & 1);
    target.Unbind();
    // The engine is held by reference and does not end with main's locals, so it is freed here
    // while the window still exists. The window was declared before the shader and target, so it
    // is destroyed after them.
    engine.Free();
    BenchConditions::Print(k_draws, "draws averaged (the uncached and rasterised rows fewer, as they state)");
    return 0;
}
