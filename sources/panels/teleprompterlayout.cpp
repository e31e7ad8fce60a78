/*
 * Wraps and measures a script with a chosen font and derives the panel's text and target heights
 * from the result. LayOutTeleprompterText asks for the font first, then wraps, then measures the
 * wrapped string, as each step needs the one before. TextEngineFonts answers these calls from the
 * shared text engine, under the panel's own screen size.
 */
#include "panels/teleprompterlayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rendering/kztextengine/kztextengine.h"

namespace {

// The same 144 that Teleprompter::PreDrawGUI draws with; if they differed, lines would be wrapped
// for another text size than the one shown.
constexpr int32_t k_screenSize = 144;
// The position is the configured font size, so the order is part of the setting's meaning.
constexpr const char* k_fontNames[] = {"Large", "Medium", "Regular", "Small", "Smaller", "Smallest"};

// Sets the panel's screen size for the life of the object.
class PanelScreen {
public:
    // The old size is saved in the initialiser list, before the body replaces it, and the
    // destructor restores it on every way out.
    explicit PanelScreen(KZ::TextEngine& engine) : m_engine(engine), m_saved(engine.GetScreenSize()) {
        engine.SetScreenSize(k_screenSize, k_screenSize);
    }
    ~PanelScreen() { m_engine.SetScreenSize(m_saved[0], m_saved[1]); }
    PanelScreen(const PanelScreen&) = delete;
    PanelScreen& operator=(const PanelScreen&) = delete;

private:
    KZ::TextEngine& m_engine;
    std::array<int32_t, 2> m_saved;
};

}  // namespace

int32_t TextEngineFonts::FontIndex(const std::string& name) { return m_engine.GetFontIndex(name); }

std::string TextEngineFonts::Wrap(const std::string& text, int32_t width, int32_t font) {
    PanelScreen screen(m_engine);
    return m_engine.GetWordWrappedString(text, width, font);
}

std::array<int32_t, 2> TextEngineFonts::Measure(const std::string& text, int32_t font, float& largestGlyph) {
    PanelScreen screen(m_engine);
    return m_engine.MeasureText(text, {255, 255, 255, 255}, font, &largestGlyph);
}

const char* TeleprompterFontName(int32_t fontSize) {
    const int32_t last = static_cast<int32_t>(std::size(k_fontNames)) - 1;
    // Sizes outside the table take the nearest end: -1 gives "Large" and 9 gives "Smallest".
    return k_fontNames[std::clamp(fontSize, 0, last)];
}

TeleprompterLayout LayOutTeleprompterText(const std::string& text, int32_t fontSize, bool singleScript,
                                          TeleprompterFonts& fonts) {
    TeleprompterLayout layout;
    layout.font = fonts.FontIndex(TeleprompterFontName(fontSize));
    layout.wrapped = fonts.Wrap(text, TeleprompterLayout::k_wrapWidth, layout.font);
    float glyph = 0.0f;
    const std::array<int32_t, 2> extent = fonts.Measure(layout.wrapped, layout.font, glyph);
    layout.largestGlyph = std::isfinite(glyph) ? std::max(glyph, 0.0f) : 0.0f;
    layout.internalLength = static_cast<float>(std::max(extent[1], 0));
    // With a largest glyph of 40 and a measured height of 600, text and target are both 620 tall.
    // In the other mode both heights keep the defaults of TeleprompterLayout, and longer text is
    // reached by scrolling.
    if (singleScript) {
        layout.textHeight = layout.largestGlyph / 2.0f + layout.internalLength;
        // A target is at least one pixel tall, and no taller than an int holds.
        const float height = std::clamp(layout.textHeight, 1.0f, static_cast<float>(std::numeric_limits<int32_t>::max() / 2));
        layout.targetHeight = static_cast<int32_t>(height);
    }
    return layout;
}
