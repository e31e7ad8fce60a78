// Reads arbitrary bytes as a teleprompter script and lays it out as the panel does: the font
// of a size setting taken from the input (in range or not), word wrap at the panel's width and
// the measure of the wrapped text, through the text engine's own pipeline with a glyph source
// that needs no fonts. The layout must stay consistent and finish in bounded time.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzzsupport.h"
#include "rendering/kztextengine/kztextmeasure.h"
#include "rendering/kztextengine/kztextlinelimit.h"
#include "rendering/kztextengine/kztextpipeline.h"
#include "panels/teleprompterlayout.h"

namespace {

struct Source : KZ::IGlyphSource {
    int32_t FindFace(uint32_t codePoint, bool bold, bool italic, uint32_t& glyphIndex) override {
        glyphIndex = codePoint & 0xFFFF;
        return (codePoint > 0xFF ? 4 : 0) + (bold ? 1 : 0) + (italic ? 2 : 0);
    }
    KZ::GlyphInfo GetGlyph(uint32_t glyphIndex, int32_t, int32_t style, uint16_t) override {
        KZ::GlyphInfo info;
        // Some glyphs measure nothing, as characters no font has may.
        info.advance = static_cast<float>((glyphIndex % 5) * (style + 2));
        info.lineHeight = static_cast<float>(10 + 2 * style);
        info.ascender = static_cast<float>(8 + style);
        info.descender = -3.0f;
        return info;
    }
};

class PipelineFonts : public TeleprompterFonts {
public:
    PipelineFonts() : m_splitter(m_source), m_pipeline(m_splitter, m_source, 16) {}
    int32_t FontIndex(const std::string& name) override {
        static const char* const k_names[] = {"Large", "Medium", "Regular", "Small", "Smaller", "Smallest"};
        for (int32_t i = 0; i < 6; ++i)
            if (name == k_names[i]) return i;
        abort();  // a size outside the list must have been clamped
    }
    std::string Wrap(const std::string& text, int32_t width, int32_t font) override {
        return KZ::WordWrap(text, width, [&](const std::string& line) { return Measure(line, font)[0]; });
    }
    std::array<int32_t, 2> Measure(const std::string& text, int32_t font, float& largestGlyph) override {
        const KZ::TextSize size = Size(text, font);
        largestGlyph = size.extent;
        return {size.width, size.height};
    }

private:
    std::array<int32_t, 2> Measure(const std::string& text, int32_t font) {
        const KZ::TextSize size = Size(text, font);
        return {size.width, size.height};
    }
    KZ::TextSize Size(const std::string& text, int32_t font) {
        const int32_t colour[4] = {255, 255, 255, 255};
        return KZ::MeasureElements(m_pipeline.Process(text, colour, font, 144, 144, true, false, false));
    }
    Source m_source;
    KZ::FontRunSplitter m_splitter;
    KZ::TextPipeline m_pipeline;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    if (size < 2) return 0;
    // The first byte: the size setting (signed, mostly outside 0 to 5) and the mode.
    const int32_t fontSize = static_cast<int8_t>(data[0]) / 2;
    const bool single = (data[0] & 1) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    static PipelineFonts s_fonts;
    const TeleprompterLayout layout = LayOutTeleprompterText(text, fontSize, single, s_fonts);
    if (!std::isfinite(layout.internalLength) || layout.internalLength < 0.0f) abort();
    if (layout.targetHeight < 1) abort();
    if (!single && layout.targetHeight != TeleprompterLayout::k_height) abort();
    // No line of the wrapped text is longer than a line may be (a hyphen or space aside).
    for (size_t start = 0; start <= layout.wrapped.size();) {
        const size_t end = std::min(layout.wrapped.find("<n>", start), layout.wrapped.size());
        if (end - start > KZ::k_maxLineBytes + 1) abort();
        start = end + 3;
    }
    return 0;
}
