/*
 * Maps a two-character element symbol to a colour and radius through a directly indexed table. The
 * constructor fills it through Add, and Lookup finds entries with the same Slot formula, so both
 * must keep agreeing on it. Slots never filled lead to the default element.
 */
#include "meshes/molecules/elementtable.h"

namespace {

int32_t PackSymbol(char first, char second) {
    return int32_t(uint8_t(first)) | (int32_t(uint8_t(second)) << 8);
}

}  // namespace

ElementTable::ElementTable() {
    Add("C", 35, 35, 35, 0.85f);
    Add("CA", 61, 255, 0, 0.9f);
    Add("CO", 240, 144, 160, 0.9f);
    Add("CU", 200, 128, 51, 0.9f);
    Add("FE", 224, 102, 51, 0.9f);
    Add("H", 255, 255, 255, 0.6f);
    Add("K", 143, 64, 212, 0.9f);
    Add("MG", 138, 255, 0, 0.9f);
    Add("MN", 156, 122, 199, 0.9f);
    Add("N", 135, 200, 255, 0.775f);
    Add("NA", 171, 92, 242, 0.9f);
    Add("O", 255, 13, 13, 0.76f);
    Add("P", 254, 128, 0, 0.9f);
    Add("S", 255, 255, 48, 0.9f);
    Add("V", 166, 166, 171, 0.9f);
    Add("ZN", 125, 128, 176, 0.9f);
}

int ElementTable::Slot(char first, char second) {
    // "CA" gives 11 * 27 + 13 = 310. Capital letters all have different remainders; only V shares
    // one, 5, with the blank.
    return (uint8_t(second) % 27) * 27 + (uint8_t(first) % 27);
}

void ElementTable::Add(const char* symbol, int32_t red, int32_t green, int32_t blue, float radius) {
    // One-letter symbols are stored with a trailing blank, so "C" is found as "C ".
    const char second = symbol[1] ? symbol[1] : ' ';
    const int slot = Slot(symbol[0], second);
    // An occupied slot is overwritten silently, so a new symbol must not share a slot with an
    // existing one.
    m_slots[size_t(slot)] = ElementInfo{PackSymbol(symbol[0], second), red, green, blue, radius};
    m_filled[size_t(slot)] = true;
}

const ElementInfo& ElementTable::DefaultElement() {
    static const ElementInfo k_default{PackSymbol(' ', ' '), 0, 204, 0, 0.9f};
    return k_default;
}

const ElementInfo& ElementTable::Lookup(const char* symbol) const {
    const unsigned char first = static_cast<unsigned char>(symbol[0]);
    const unsigned char second = static_cast<unsigned char>(symbol[1]);
    // Returned by reference, like the table's own entries, so the default lives in a static.
    if (first > 127 || second > 127) return DefaultElement();
    // Two blanks share V's slot; an atom without a symbol is no vanadium.
    if (first == ' ' && second == ' ') return DefaultElement();
    const size_t slot = size_t(Slot(char(first), char(second)));
    return m_filled[slot] ? m_slots[slot] : DefaultElement();
}
