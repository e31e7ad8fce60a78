#pragma once
// Splits code points into runs that one font face renders.
#include <cstdint>
#include <vector>

#include "rendering/kztextengine/kzglyphinfo.h"

namespace KZ {

struct ShapedCharacter {
    int32_t codePoint = 0;
    uint16_t glyphIndex = 0;
    int32_t fontArgument = 0;
};

class FontRunSplitter {
public:
    explicit FontRunSplitter(IGlyphSource& source) : m_source(source) {}

    // The shaped characters of codePoints[begin, end); valid until the next call.
    const std::vector<ShapedCharacter>& Split(const std::vector<uint32_t>& codePoints, size_t begin, size_t end,
                                              bool bold, bool italic);

private:
    void Emit(int32_t fontArgument);

    IGlyphSource& m_source;
    std::vector<ShapedCharacter> m_result;
    std::vector<uint32_t> m_runCodePoints;
    std::vector<uint32_t> m_runGlyphs;
};

}  // namespace KZ
