/*
 * Asks the glyph source which face draws each code point and gathers neighbours with the same face
 * into a run. Split closes a run when the face changes and once more at the end, and Emit moves
 * the run into the result.
 */
#include "rendering/kztextengine/kzfontrunsplitter.h"

namespace KZ {

void FontRunSplitter::Emit(int32_t fontArgument) {
    for (size_t k = 0; k < m_runCodePoints.size(); ++k) {
        m_result.push_back({static_cast<int32_t>(m_runCodePoints[k]), static_cast<uint16_t>(m_runGlyphs[k]),
                            fontArgument});
    }
    m_runCodePoints.clear();
    m_runGlyphs.clear();
}

const std::vector<ShapedCharacter>& FontRunSplitter::Split(const std::vector<uint32_t>& codePoints, size_t begin,
                                                           size_t end, bool bold, bool italic) {
    // The buffers are members reused by each call, so leftovers must go first.
    m_result.clear();
    m_runCodePoints.clear();
    m_runGlyphs.clear();
    // -1 means no run is open yet, which keeps the first character from closing an empty one.
    int32_t previous = -1;
    for (size_t k = begin; k < end && k < codePoints.size(); ++k) {
        uint32_t glyphIndex = 0;
        const int32_t argument = m_source.FindFace(codePoints[k], bold, italic, glyphIndex);
        if (previous != -1 && argument != previous) Emit(previous);
        m_runCodePoints.push_back(codePoints[k]);
        m_runGlyphs.push_back(glyphIndex);
        previous = argument;
    }
    if (!m_runCodePoints.empty()) Emit(previous);
    return m_result;
}

}  // namespace KZ
