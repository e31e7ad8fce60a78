/*
 * Decodes UTF-8 in one forward pass: the lead byte gives a length, the continuation bytes are
 * folded in, and the finished value is checked before it is appended.
 */
#include "rendering/kztextengine/kzutf8.h"

namespace KZ {

namespace {

// Length of the sequence a lead byte starts, 0 for a byte that cannot lead.
int SequenceLength(uint8_t lead) {
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only lead overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

size_t DecodeUtf8(std::string_view text, std::vector<uint32_t>& out) {
    size_t replaced = 0;
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const uint8_t lead = static_cast<uint8_t>(text[i]);
        const int length = SequenceLength(lead);
        bool good = length > 0 && i + static_cast<size_t>(length) <= size;
        uint32_t value = 0;
        if (good) {
            // The mask drops the length bits: E2 82 AC starts as 0x02 and ends as 0x20AC.
            value = length == 1 ? lead : lead & (0x7F >> length);
            for (int k = 1; k < length && good; ++k) {
                const uint8_t next = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
                good = (next & 0xC0) == 0x80;
                value = (value << 6) | (next & 0x3F);
            }
        }
        if (good) {
            static constexpr uint32_t k_smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
            good = value >= k_smallest[length] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
        }
        if (good) {
            out.push_back(value);
            i += static_cast<size_t>(length);
        } else {
            out.push_back(k_replacementCharacter);
            ++replaced;
            // One byte only, so a character behind a cut sequence survives: E2 82 41 gives two
            // replacements, then 'A'.
            ++i;
        }
    }
    return replaced;
}

}  // namespace KZ
