#pragma once
// Turns a marked-up text into the glyph elements the engine draws and measures, and keeps
// the recent results in a bounded cache.
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "rendering/kztextengine/kzfontrunsplitter.h"
#include "rendering/kztextengine/kzglyphinfo.h"

namespace KZ {

class TextPipeline {
public:
    static constexpr size_t k_defaultCacheCapacity = 1024;
    // Deeper tag nesting ends the layout; it keeps damaged texts from exhausting the stack.
    static constexpr int k_maxTagDepth = 64;

    TextPipeline(FontRunSplitter& splitter, IGlyphSource& source, size_t cacheCapacity = k_defaultCacheCapacity);

    // The elements of `text` (a reference valid until the next call). `convert` reads the
    // text in the C library's multibyte encoding instead of UTF-8.
    const std::vector<GlyphInfo>& Process(const std::string& text, const int32_t colour[4], int32_t style,
                                          int32_t screenWidth, int32_t screenHeight, bool convert, bool bold,
                                          bool italic);

    static uint32_t LayoutKey(const std::string& text, const int32_t colour[4], int32_t style, bool bold, bool italic,
                              uint16_t widthKey);

    size_t GetCacheSize() const { return m_cache.size(); }
    size_t GetCacheCapacity() const { return m_capacity; }
    // Layouts actually performed (cache misses); for tests and the benchmark.
    uint64_t GetLayoutCount() const { return m_layoutCount; }
    void ClearCache();

private:
    struct Entry {
        std::string text;
        int32_t colour[4];
        int32_t style;
        bool bold;
        bool italic;
        uint16_t widthKey;
        // The whole screen size: the width key holds only the width's low byte.
        int32_t screenWidth;
        int32_t screenHeight;
        std::vector<GlyphInfo> elements;
        std::list<uint32_t>::iterator order;
    };

    void Layout(const std::string& text, bool convert);
    void Decode(const std::string& text, bool convert);
    void ParseBody(int depth);
    bool ParseText();
    bool ParseTag(int depth);
    void Expect(uint32_t character);
    void ExpectText(const char* closing);
    uint32_t At(int32_t index) const;

    FontRunSplitter& m_splitter;
    IGlyphSource& m_source;
    int32_t m_cursor = 0;
    int32_t m_codePointCount = 0;
    std::vector<uint32_t> m_codePoints;
    std::vector<GlyphInfo> m_elements;
    std::unordered_map<uint32_t, Entry> m_cache;
    std::list<uint32_t> m_order;  // most recently used first
    size_t m_capacity;
    bool m_bold = false;
    bool m_italic = false;
    int32_t m_style = 0;
    int32_t m_colour[4] = {0, 0, 0, 0};
    uint16_t m_widthKey = 0;
    uint64_t m_generation = 0;
    uint64_t m_layoutCount = 0;
};

}  // namespace KZ
