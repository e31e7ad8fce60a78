#pragma once
// How a teleprompter script is laid out: the font of the size setting, the text wrapped to
// the panel's width, and the lengths the panel's scroll list and target take from it.
#include <array>
#include <cstdint>
#include <string>

namespace KZ {
class TextEngine;
}

// What the layout asks of the text engine, so that it can run without fonts or a context.
class TeleprompterFonts {
public:
    virtual ~TeleprompterFonts() = default;
    virtual int32_t FontIndex(const std::string& name) = 0;
    virtual std::string Wrap(const std::string& text, int32_t width, int32_t font) = 0;
    // Width and height in pixels; `largestGlyph` the tallest glyph's height.
    virtual std::array<int32_t, 2> Measure(const std::string& text, int32_t font, float& largestGlyph) = 0;
};

// The text engine, measured at the panel's screen size of 144 by 144 (the engine's own screen
// size is restored after each call).
class TextEngineFonts : public TeleprompterFonts {
public:
    explicit TextEngineFonts(KZ::TextEngine& engine) : m_engine(engine) {}
    int32_t FontIndex(const std::string& name) override;
    std::string Wrap(const std::string& text, int32_t width, int32_t font) override;
    std::array<int32_t, 2> Measure(const std::string& text, int32_t font, float& largestGlyph) override;

private:
    KZ::TextEngine& m_engine;
};

struct TeleprompterLayout {
    static constexpr int32_t k_width = 600;
    static constexpr int32_t k_height = 400;
    // The text's width on the panel, in pixels.
    static constexpr int32_t k_wrapWidth = 580;

    std::string wrapped;
    int32_t font = 0;
    // The scroll list's length: the wrapped text's height in pixels.
    float internalLength = 0.0f;
    float largestGlyph = 0.0f;
    // Single-script mode: half the largest glyph plus the text's height; 0 otherwise.
    float textHeight = 0.0f;
    int32_t targetHeight = k_height;
};

// The font style name of the setting "teleprompterFontSize"; values outside 0 to 5 are clamped
// to the nearest size.
const char* TeleprompterFontName(int32_t fontSize);

// Lays `text` out in the font of `fontSize`, for the panel or (single-script mode) for a
// target as tall as the text.
TeleprompterLayout LayOutTeleprompterText(const std::string& text, int32_t fontSize, bool singleScript,
                                          TeleprompterFonts& fonts);
