/*
 * Turns the byte form of a stroke list into strokes and back. ReadSection first checks the count
 * against the size, then decodes record by record and keeps those that IsValidStroke accepts.
 * MakeSection writes the count and lets AppendStroke add each record in the same field order.
 * Numbers are copied in the machine's own byte order in both directions.
 */
#include "panels/whiteboardsection.h"

#include <cmath>
#include <cstring>

namespace Whiteboard {

namespace {

bool OnBoard(int32_t x, int32_t y, const glm::ivec2& board) { return x >= 0 && y >= 0 && x < board.x && y < board.y; }

bool IsColourComponent(int32_t value) { return value >= 0 && value <= 255; }

template <typename T>
T ReadAt(const uint8_t* data) {
    // Copied rather than cast, since the address need not be aligned for T.
    T value;
    std::memcpy(&value, data, sizeof(T));
    return value;
}

}  // namespace

bool IsValidStroke(const Stroke& s, const glm::ivec2& board) {
    // NaN fails both comparisons.
    const bool radius = s.radius > 0.0f && s.radius <= k_maxRadius;
    return radius && OnBoard(s.startX, s.startY, board) && OnBoard(s.endX, s.endY, board) && IsColourComponent(s.red) &&
           IsColourComponent(s.green) && IsColourComponent(s.blue) && IsColourComponent(s.alpha);
}

SectionResult ReadSection(const uint8_t* data, size_t size, const glm::ivec2& board, std::vector<Stroke>& strokes,
                          size_t& dropped) {
    strokes.clear();
    dropped = 0;
    if (size < sizeof(uint32_t) || !data) return SectionResult::Truncated;
    const uint32_t count = ReadAt<uint32_t>(data);
    // Refusing large counts first also bounds the product below and the memory reserved later.
    if (count > k_maxStrokes) return SectionResult::TooLarge;
    // Checked before anything is read or reserved: the count must describe the bytes exactly.
    if ((size - sizeof(uint32_t)) != static_cast<size_t>(count) * k_strokeBytes) return SectionResult::CountMismatch;
    strokes.reserve(count);
    const uint8_t* p = data + sizeof(uint32_t);
    // Record i starts at 4 + 36 * i, so two strokes take 76 bytes and the second starts at 40.
    for (uint32_t i = 0; i < count; ++i, p += k_strokeBytes) {
        Stroke s;
        s.startX = ReadAt<int32_t>(p);
        s.startY = ReadAt<int32_t>(p + 4);
        s.endX = ReadAt<int32_t>(p + 8);
        s.endY = ReadAt<int32_t>(p + 12);
        s.red = ReadAt<int32_t>(p + 16);
        s.green = ReadAt<int32_t>(p + 20);
        s.blue = ReadAt<int32_t>(p + 24);
        s.alpha = ReadAt<int32_t>(p + 28);
        s.radius = ReadAt<float>(p + 32);
        // An invalid stroke does not spoil the section; the rest keep their order, which decides
        // what is painted on top.
        if (IsValidStroke(s, board))
            strokes.push_back(s);
        else
            ++dropped;
    }
    return SectionResult::Ok;
}

// The order of the integers and the radius at byte 32 must match the offsets in ReadSection. The
// count at the front of the section is not updated here.
void AppendStroke(std::vector<uint8_t>& section, const Stroke& s) {
    const int32_t ints[8] = {s.startX, s.startY, s.endX, s.endY, s.red, s.green, s.blue, s.alpha};
    const size_t at = section.size();
    section.resize(at + k_strokeBytes);
    std::memcpy(section.data() + at, ints, sizeof(ints));
    std::memcpy(section.data() + at + sizeof(ints), &s.radius, sizeof(float));
}

// An empty list gives four zero bytes, which ReadSection accepts as Ok with no strokes.
std::vector<uint8_t> MakeSection(const std::vector<Stroke>& strokes) {
    std::vector<uint8_t> section(sizeof(uint32_t));
    const uint32_t count = static_cast<uint32_t>(strokes.size());
    std::memcpy(section.data(), &count, sizeof(count));
    for (const Stroke& s : strokes) AppendStroke(section, s);
    return section;
}

const char* Describe(SectionResult result) {
    switch (result) {
        case SectionResult::Ok: return "ok";
        case SectionResult::Truncated: return "shorter than its count";
        case SectionResult::CountMismatch: return "count does not match its bytes";
        case SectionResult::TooLarge: return "too many strokes";
    }
    // Reached only by a value that is none of the enumerators.
    return "unknown";
}

}  // namespace Whiteboard
