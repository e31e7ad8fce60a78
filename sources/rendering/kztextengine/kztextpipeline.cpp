/*
 * Turns marked-up text into a flat list of glyph elements and caches the results. Process looks
 * the text up by a hash key; on a miss Layout decodes it to code points and a recursive descent
 * parser walks them with one shared cursor, ParseText for plain runs and ParseTag for tags. Bold,
 * italic and colour are members that tags change and restore around their contents. The cache is a
 * map plus a list of keys ordered by last use, and both must change together.
 */
#include "rendering/kztextengine/kztextpipeline.h"

#include <xxhash.h>

#include <cstring>

#include "kzframework/kzassert.h"
#include "rendering/kztextengine/kzutf8.h"
#include "kzframework/stringencoding.h"

namespace KZ {

namespace {

// Returns -1 for anything but a hex digit. Only the low byte is looked at.
int HexDigit(uint32_t c) {
    c &= 0xFF;
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

}  // namespace

TextPipeline::TextPipeline(FontRunSplitter& splitter, IGlyphSource& source, size_t cacheCapacity)
    : m_splitter(splitter), m_source(source), m_capacity(cacheCapacity == 0 ? 1 : cacheCapacity) {}

// Style 3 in bold gives the seed 3 * 4 + 2 = 14. Different inputs can share a key, so Process
// compares the stored inputs as well.
uint32_t TextPipeline::LayoutKey(const std::string& text, const int32_t colour[4], int32_t style, bool bold,
                                 bool italic, uint16_t widthKey) {
    const uint32_t seed = static_cast<uint32_t>(style) * 4u + (bold ? 2u : 0u) + (italic ? 1u : 0u);
    return XXH32(text.data(), text.size(), seed) ^ widthKey ^ XXH32(colour, 4 * sizeof(int32_t), 0);
}

void TextPipeline::ClearCache() {
    m_cache.clear();
    m_order.clear();
}

// Outside the text this yields 0, the same as the terminator, so the parser can look ahead without
// range checks.
uint32_t TextPipeline::At(int32_t index) const {
    return index >= 0 && index < static_cast<int32_t>(m_codePoints.size()) ? m_codePoints[static_cast<size_t>(index)]
                                                                             : 0;
}

// The returned reference points into the cache entry and ends with it: a later Process may evict,
// replace or clear it.
const std::vector<GlyphInfo>& TextPipeline::Process(const std::string& text, const int32_t colour[4], int32_t style,
                                                    int32_t screenWidth, int32_t screenHeight, bool convert,
                                                    bool bold, bool italic) {
    // Widths 640 and 1920 both give 0x8080, as their low byte is 128; the full screen size is
    // therefore compared too.
    const uint16_t widthKey = WidthKey(screenWidth);
    const uint32_t key = LayoutKey(text, colour, style, bold, italic, widthKey);

    // Glyph records from before an atlas reset point at texels that hold other glyphs now.
    if (m_source.GetGeneration() != m_generation) {
        ClearCache();
        m_generation = m_source.GetGeneration();
    }

    auto found = m_cache.find(key);
    if (found != m_cache.end()) {
        Entry& entry = found->second;
        // The key is a hash: a different text with the same key is laid out afresh.
        if (entry.text == text && std::memcmp(entry.colour, colour, sizeof(entry.colour)) == 0 &&
            entry.style == style && entry.bold == bold && entry.italic == italic && entry.widthKey == widthKey &&
            entry.screenWidth == screenWidth && entry.screenHeight == screenHeight) {
            // Marks the entry as most recently used. Splicing keeps list iterators valid, so
            // entry.order needs no update.
            m_order.splice(m_order.begin(), m_order, entry.order);
            return entry.elements;
        }
        // The old list node has to go too: the key is pushed again below, and a duplicate would
        // later evict the new entry too early.
        m_order.erase(entry.order);
        m_cache.erase(found);
    }

    m_widthKey = widthKey;
    m_style = style;
    std::memcpy(m_colour, colour, sizeof(m_colour));
    // Two attempts at most, so a text whose own glyphs reset the atlas every time cannot loop
    // forever.
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_bold = bold;
        m_italic = italic;
        std::memcpy(m_colour, colour, sizeof(m_colour));
        Layout(text, convert);
        if (m_source.GetGeneration() == m_generation) break;
        // The atlas was reset part way: the first glyphs' rectangles are gone, lay out again.
        m_generation = m_source.GetGeneration();
        ClearCache();
    }

    // Evicts the least recently used entries. This comes before the new key is pushed, or a
    // capacity of 1 would evict that key.
    while (m_cache.size() >= m_capacity && !m_order.empty()) {
        m_cache.erase(m_order.back());
        m_order.pop_back();
    }
    m_order.push_front(key);
    // The entry copies m_elements, which the next Layout clears, and takes the iterator of the key
    // just pushed.
    Entry entry{text,         {colour[0], colour[1], colour[2], colour[3]}, style, bold, italic, widthKey, screenWidth,
                screenHeight, m_elements, m_order.begin()};
    auto inserted = m_cache.emplace(key, std::move(entry)).first;
    return inserted->second.elements;
}

void TextPipeline::Decode(const std::string& text, bool convert) {
    size_t replaced = 0;
    bool decoded = false;
    if (convert) {
        const std::wstring wide = StringEncoding::ASCIIToUnicode(text);
        // An empty result for a non-empty text counts as a failed conversion, and the text is
        // decoded as UTF-8 instead.
        if (!wide.empty() || text.empty()) {
            for (wchar_t c : wide) {
                const uint32_t value = static_cast<uint32_t>(c);
                // Surrogates and values above 0x10FFFF are not characters.
                const bool valid = value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
                m_codePoints.push_back(valid ? value : k_replacementCharacter);
                replaced += valid ? 0 : 1;
            }
            decoded = true;
        }
    }
    if (!decoded) replaced += DecodeUtf8(text, m_codePoints);
    if (replaced > 0) {
        Print(LogWarning, "Text engine: %zu bytes of invalid UTF-8 replaced in a text of %zu bytes", replaced,
              text.size());
    }
}

void TextPipeline::Layout(const std::string& text, bool convert) {
    ++m_layoutCount;
    m_codePoints.clear();
    m_elements.clear();
    m_cursor = 0;
    Decode(text, convert);
    // Taken before the terminating 0 is appended, so the count excludes it.
    m_codePointCount = static_cast<int32_t>(m_codePoints.size());
    m_codePoints.push_back(0);
    ParseBody(0);
}

// Stops at the end of the text or at a closing tag, which is left for the ParseTag that opened it.
void TextPipeline::ParseBody(int depth) {
    for (;;) {
        if (ParseText()) continue;
        if (ParseTag(depth)) continue;
        break;
    }
}

bool TextPipeline::ParseText() {
    const uint32_t c = At(m_cursor);
    if (c == '<' || c == 0) return false;
    const int32_t begin = m_cursor;
    while (m_cursor < m_codePointCount && At(m_cursor) != '<') ++m_cursor;
    // One style covers the whole run, since only tags change it and a run ends at the next '<'.
    const auto& shaped = m_splitter.Split(m_codePoints, static_cast<size_t>(begin), static_cast<size_t>(m_cursor),
                                          m_bold, m_italic);
    for (const ShapedCharacter& character : shaped) {
        GlyphInfo element = m_source.GetGlyph(character.glyphIndex, character.fontArgument, m_style, m_widthKey);
        element.code = character.codePoint;
        for (int k = 0; k < 4; ++k) element.colour[k] = static_cast<uint8_t>(m_colour[k] & 0xFF);
        m_elements.push_back(element);
    }
    return true;
}

// A mismatch is logged and the cursor stays, so a missing character is skipped over and parsing
// goes on.
void TextPipeline::Expect(uint32_t character) {
    if (At(m_cursor) == character) {
        ++m_cursor;
        return;
    }
    Print(LogError, "Expected %c, recieved %c", static_cast<int>(character), static_cast<int>(At(m_cursor) & 0xFF));
    PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
}

// Characters matched before a mismatch stay consumed: with "</b>" expected and "</i>" found, "</"
// is gone and "i>" is laid out as text.
void TextPipeline::ExpectText(const char* closing) {
    for (const char* p = closing; *p; ++p) {
        if (At(m_cursor) == static_cast<uint8_t>(*p)) {
            ++m_cursor;
            continue;
        }
        Print(LogError, "Expected %s, recieved %c", closing, static_cast<int>(At(m_cursor) & 0xFF));
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return;
    }
}

bool TextPipeline::ParseTag(int depth) {
    if (At(m_cursor) != '<') return false;
    ++m_cursor;
    const uint32_t letter = At(m_cursor);
    if (letter == '/') {
        // Back to '<', so that ExpectText sees the whole closing tag.
        --m_cursor;
        return false;
    }
    // Each of these tags recurses through ParseBody, so the limit bounds the stack. Line breaks do
    // not recurse and are exempt.
    if ((letter == 'b' || letter == 'i' || letter == 'c') && depth >= k_maxTagDepth) {
        Print(LogWarning, "Text engine: tags nested deeper than %d, the rest of the text is dropped", k_maxTagDepth);
        m_cursor = m_codePointCount;
        return false;
    }
    if (letter == 'b' || letter == 'i') {
        ++m_cursor;
        Expect('>');
        bool& flag = letter == 'b' ? m_bold : m_italic;
        // Restoring the old value rather than false keeps "y" bold in "<b><b>x</b>y</b>".
        const bool saved = flag;
        flag = true;
        ParseBody(depth + 1);
        flag = saved;
        ExpectText(letter == 'b' ? "</b>" : "</i>");
        return true;
    }
    if (letter == 'c') {
        ++m_cursor;
        Expect('#');
        int32_t components[4];
        // Always reads four pairs, alpha included: "FF8000FF" gives 255, 128, 0, 255.
        for (int k = 0; k < 4; ++k) {
            // Two code points read as a base-16 number: leading digits only, like strtol.
            uint32_t pair[2] = {0, 0};
            for (int d = 0; d < 2; ++d) {
                pair[d] = At(m_cursor);
                if (pair[d] != 0) ++m_cursor;
            }
            int value = 0;
            const int high = HexDigit(pair[0]);
            if (high >= 0) {
                value = high;
                const int low = pair[1] != 0 ? HexDigit(pair[1]) : -1;
                // "4G" gives 4, and "G4" gives 0.
                if (low >= 0) value = value * 16 + low;
            }
            components[k] = value;
        }
        Expect('>');
        int32_t saved[4];
        std::memcpy(saved, m_colour, sizeof(saved));
        std::memcpy(m_colour, components, sizeof(m_colour));
        ParseBody(depth + 1);
        std::memcpy(m_colour, saved, sizeof(m_colour));
        ExpectText("</c>");
        return true;
    }
    if (letter == 'n') {
        ++m_cursor;
        Expect('>');
        // Code 10 is what MeasureElements takes as a line break. The record's metrics are zero, so
        // in its measure a line without glyphs adds no height.
        GlyphInfo lineBreak;
        lineBreak.code = 10;
        m_elements.push_back(lineBreak);
        return true;
    }
    return false;
}

}  // namespace KZ
