// The teleprompter scrolling a dense script (about 24 KB of prose, wrapped to the panel) on
// its 600 x 400 target: one frame is its update (the scroll step, the tree's layout, the
// panel's quad) and the tree drawn into its target, to glFinish. The reference, in turns in
// the same run, is the text engine drawing the same wrapped text in the same font into a
// target of the same size at the same scroll (as textengine_bench draws a text): what the
// frame costs beyond the text itself. Microseconds per frame (median, p10-p90 spread) and heap
// allocations of the frame's thread per frame after warm-up. Run under xvfb-run from the
// build's bench folder.
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "allocationcounter.h"
#include "menuwindow.h"
#include "timedframe.h"
#include "configsettings/configmanager.h"
#include "datalibraries/teleprompterscriptlibrary.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kztextengine/kzfontlist.h"
#include "panels/teleprompter.h"
#include "benchconditions.h"

namespace {

// Prose-like paragraphs of words of 1 to 11 letters, the same in every run.
std::string DenseScript(size_t bytes) {
    std::string text;
    uint32_t state = 12345u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    size_t words = 0;
    while (text.size() < bytes) {
        const uint32_t length = 1 + next() % 11;
        for (uint32_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + next() % 26));
        ++words;
        text += words % 90 == 0 ? ".\n\n" : words % 12 == 0 ? ". " : " ";
    }
    return text;
}

bool LoadFonts() {
    KZ::FontList list;
    if (KZ::ReadFontListFile("fonts/fonts.xml", list) != KZ::FontListError::None) return false;
    KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
    engine.Init(list.typefaces);
    for (const KZ::FontStyleEntry& style : list.styles) engine.AddFontStyle(style.name, style.height, style.stroke, style.shadow);
    return true;
}

}  // namespace

int main() {
    LoggingFunc = nullptr;
    // The script library lives in a home of the run's own.
    char folder[] = "/tmp/qvistor-teleprompter-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    setenv("QVISTOR_HOME", folder, 1);
    int width = 0, height = 0;
    auto window = OpenMenuWindow(600, 400, width, height);
    if (!window || !LoadFonts()) {
        std::fprintf(stderr, "No window or no fonts (run under xvfb-run from the build's bench folder)\n");
        return 1;
    }
    KZ::Shader textShader;
    textShader.Load("", "text", KZ::FileSystem::OpenFile("shaders/textShader.vs"),
                    KZ::FileSystem::OpenFile("shaders/textShader.fs"), KZ::FileHandle());
    KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
    engine.SetShader(&textShader);
    ConfigManager::SetIntVariable("teleprompterFontSize", 2);
    ConfigManager::SetBoolVariable("SingleScript", false);

    TeleprompterScriptLibrary library;
    library.ReloadLibrary();
    const std::string script = DenseScript(24000);
    library.CreateScript("Keynote.txt", script.c_str());
    library.SetIsDirty(false);
    Teleprompter::Services services;
    services.library = &library;
    services.narrationPlaying = [] { return false; };
    services.viewCentre = [] { return glm::vec3(0.0f, 0.0f, 1.5f); };
    int quads = 0;
    services.drawQuad = [&quads](const TeleprompterCorners&, const KZ::TexturePtr&) { ++quads; };
    Teleprompter teleprompter(std::move(services));
    teleprompter.Init();
    teleprompter.SetScrollSpeed(0.2f);
    teleprompter.SetShown(true);
    const float dt = 1.0f / 90.0f;
    // The first drawing makes the texture that scrolling waits for.
    teleprompter.Update(dt);
    teleprompter.PreDrawGUI();
    teleprompter.ToggleAutoScroll();

    const TeleprompterLayout& layout = teleprompter.GetLayout();
    const int32_t targetHeight = layout.targetHeight;
    KZ::RenderTarget target;
    target.Init(TeleprompterLayout::k_width, targetHeight, false, true, false, true);
    const int32_t alignment = KZ::GUILoader::ParseAlignment("LEFT", "");
    const KZ::TextEngine::Colour white = {255, 255, 255, 255};
    // The same text where the panel's label puts it: 10 points in, half the tallest glyph
    // down, moved up by the scroll (a panel unit is 200 pixels, a point 2 pixels); converted
    // from the multibyte encoding as every label's text is.
    auto reference = [&] {
        target.Bind();
        glViewport(0, 0, TeleprompterLayout::k_width, targetHeight);
        glClear(GL_COLOR_BUFFER_BIT);
        const std::array<int32_t, 2> screen = engine.GetScreenSize();
        engine.SetProjectionSize({TeleprompterLayout::k_width, targetHeight});
        engine.SetScreenSize(144, 144);
        const float up = teleprompter.GetScroll().offset * 100.0f;
        engine.DrawText(layout.wrapped, white, layout.font, {10.0f, layout.largestGlyph / 2.0f - up}, alignment, true);
        engine.Render();
        engine.SetScreenSize(screen[0], screen[1]);
        target.Unbind();
    };
    auto frame = [&] {
        teleprompter.Update(dt);
        teleprompter.PreDrawGUI();
    };

    const int warmup = 60, frames = 900;
    MenuBenchSamples ours, theirs;
    uint64_t ourAllocations = 0, theirAllocations = 0;
    TimeRoundsInTurns(warmup, frames, frame, ours, ourAllocations, reference, theirs, theirAllocations);
    const bool scrolled = teleprompter.GetAutoScroll() && teleprompter.GetScroll().offset > 0.0f;
    const double ourMedian = ours.Percentile(50), theirMedian = theirs.Percentile(50);
    std::printf("teleprompter, %zu-byte script wrapped to %zu bytes (%.0f pixels tall), %d x %d target, %d frames each, "
                "in turns; scrolled to %.3f of %.3f%s\n",
                script.size(), layout.wrapped.size(), layout.internalLength, TeleprompterLayout::k_width, targetHeight,
                frames, teleprompter.GetScroll().offset, teleprompter.GetScroll().end,
                scrolled ? "" : " (NOT SCROLLING: figures void)");
    std::printf("teleprompter update + target render: %.1f us per frame (p10-p90 spread %.1f us), %.3f allocations per frame\n",
                ourMedian, ours.Spread(), static_cast<double>(ourAllocations) / frames);
    std::printf("text engine drawing the same text (reference): %.1f us per frame (spread %.1f us), %.3f allocations per "
                "frame\n",
                theirMedian, theirs.Spread(), static_cast<double>(theirAllocations) / frames);
    std::printf("ratio teleprompter / text engine: %.3fx (goal within 1.2x); %d panel quads queued\n", ourMedian / theirMedian,
                quads);
    std::filesystem::remove_all(folder);
    BenchConditions::PrintLoad();
    return scrolled ? 0 : 1;
}
