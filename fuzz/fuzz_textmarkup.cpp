// Reads arbitrary bytes as a marked-up text: UTF-8 decoding, the markup parser, word wrap
// and the quad batch, with a glyph source that needs no fonts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "rendering/kztextengine/kzglyphbatch.h"
#include "rendering/kztextengine/kztextmeasure.h"
#include "rendering/kztextengine/kztextpipeline.h"
#include "rendering/kztextengine/kzutf8.h"

namespace {

struct Source : KZ::IGlyphSource {
    int32_t FindFace(uint32_t codePoint, bool bold, bool italic, uint32_t& glyphIndex) override {
        glyphIndex = codePoint & 0xFFFF;
        // Characters above Latin-1 come from a second family, so runs split.
        return (codePoint > 0xFF ? 4 : 0) + (bold ? 1 : 0) + (italic ? 2 : 0);
    }
    KZ::GlyphInfo GetGlyph(uint32_t glyphIndex, int32_t, int32_t, uint16_t) override {
        KZ::GlyphInfo info;
        info.advance = static_cast<float>(5 + glyphIndex % 7);
        info.lineHeight = 12.0f;
        info.ascender = 9.0f;
        info.descender = -3.0f;
        info.width = static_cast<uint8_t>(glyphIndex % 9);
        info.rows = 8;
        return info;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::vector<uint32_t> codePoints;
    KZ::DecodeUtf8(text, codePoints);
    for (uint32_t c : codePoints) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) abort();
    }
    if (codePoints.size() > size) abort();

    static Source s_source;
    static KZ::FontRunSplitter s_splitter(s_source);
    static KZ::TextPipeline s_pipeline(s_splitter, s_source, 16);
    const int32_t colour[4] = {255, 255, 255, 255};
    const auto& elements = s_pipeline.Process(text, colour, 0, 72, 72, false, false, false);
    if (elements.size() > codePoints.size()) abort();
    if (s_pipeline.GetCacheSize() > 16) abort();
    KZ::MeasureElements(elements);

    static KZ::GlyphBatch s_batch;
    s_batch.SetProjectionSize(640, 480);
    s_batch.AddText(elements, 3.0f, 20.0f, size > 0 ? data[0] : 0, [] { s_batch.Clear(); });
    if (s_batch.GetVertexCount() > KZ::GlyphBatch::k_maxVertices) abort();
    s_batch.Clear();

    // Word wrap at a width from the input; ten pixels per byte keeps it quick.
    const int32_t maxWidth = size > 1 ? data[1] : 40;
    const std::string wrapped = KZ::WordWrap(text, maxWidth, [](const std::string& candidate) {
        return KZ::PaddedWidth(static_cast<float>(candidate.size() * 10));
    });
    (void)wrapped;
    return 0;
}
