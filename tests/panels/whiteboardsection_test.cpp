// Peers' whiteboard sections: what is read, what is left out and what is refused whole, and
// the pen both boards paint with.
#include "panels/whiteboardsection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "panels/whiteboardcanvas.h"
#include "panels/whiteboardsync.h"

namespace {

using Whiteboard::SectionResult;
using Whiteboard::Stroke;

// With sides of 64 and 32 the last valid pixel is (63, 31). Because the sides differ, a reader
// that checked x against the height would drop that pixel and fail the edge case below.
const glm::ivec2 k_board(64, 32);

// Every default is valid, so a case can spoil one value and leave the rest good: a stroke that is
// dropped is then dropped for that value alone.
Stroke Make(int x1, int y1, int x2, int y2, float radius = 1.0f, int red = 200) {
    Stroke s;
    s.startX = x1;
    s.startY = y1;
    s.endX = x2;
    s.endY = y2;
    s.red = red;
    s.green = 10;
    s.blue = 20;
    s.alpha = 255;
    s.radius = radius;
    return s;
}

TEST(WhiteboardSection, StrokesOffTheBoardOrMalformedAreLeftOut) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        Stroke stroke;
        bool kept;
    };
    // Both ends of a stroke are covered: x one past the board and the negative row sit in the
    // start point, while y = 32 sits in the end point. The float cases need separate rows because
    // NaN compares false with everything, so a plain "radius <= 0" test would let it through.
    const Case cases[] = {
        {"a dot in the corner", Make(0, 0, 0, 0), true},
        {"the last pixel", Make(63, 31, 0, 0), true},
        {"x one past the board", Make(64, 0, 0, 0), false},
        {"y one past the board", Make(0, 0, 3, 32), false},
        {"a negative row (the band above the board)", Make(5, -1, 5, 5), false},
        {"NaN radius", Make(1, 1, 2, 2, nan), false},
        {"negative radius", Make(1, 1, 2, 2, -1.0f), false},
        {"zero radius", Make(1, 1, 2, 2, 0.0f), false},
        {"a radius too large", Make(1, 1, 2, 2, 1e9f), false},
        {"infinite radius", Make(1, 1, 2, 2, std::numeric_limits<float>::infinity()), false},
        {"a colour past 255", Make(1, 1, 2, 2, 1.0f, 256), false},
        {"a negative colour", Make(1, 1, 2, 2, 1.0f, -1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The good stroke goes first and the case second, so a dropped case must leave exactly one
        // stroke, and its endX of 4 tells which one survived.
        const std::vector<uint8_t> bytes = Whiteboard::MakeSection({Make(3, 3, 4, 4), c.stroke});
        std::vector<Stroke> strokes;
        size_t dropped = 0;
        // The result is Ok even when a stroke is dropped: one bad stroke costs only itself, not
        // the section. This is an ASSERT because front() below must not run on an empty vector.
        ASSERT_EQ(Whiteboard::ReadSection(bytes.data(), bytes.size(), k_board, strokes, dropped), SectionResult::Ok);
        EXPECT_EQ(strokes.size(), c.kept ? 2u : 1u);
        EXPECT_EQ(dropped, c.kept ? 0u : 1u);
        EXPECT_EQ(strokes.front().endX, 4) << "the good stroke stays";
    }
}

TEST(WhiteboardSection, ACountThatDoesNotMatchItsBytesIsRefusedBeforeReading) {
    const std::vector<uint8_t> good = Whiteboard::MakeSection({Make(1, 1, 2, 2), Make(3, 3, 4, 4)});
    // Overwrites only the count in the first four bytes and leaves the stroke bytes alone, so
    // count and length disagree in a controlled way.
    auto withCount = [&good](uint32_t count) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data(), &count, sizeof(count));
        return bytes;
    };
    std::vector<uint8_t> shortBytes = good;
    shortBytes.pop_back();
    std::vector<uint8_t> longBytes = good;
    longBytes.push_back(0);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        SectionResult result;
    };
    // Two strokes of 36 bytes after a 4-byte count make 76 bytes, where a count of 3 would need
    // 112 and a count of 1 only 40. In 32 bits, 36 x 0x80000000 wraps to 0, so the limit has to be
    // checked before the product is used. That order also shows in the result: a count over the
    // limit gives TooLarge, although it does not match the bytes either.
    const Case cases[] = {
        {"empty", {}, SectionResult::Truncated},
        {"a partial count", {1, 0}, SectionResult::Truncated},
        {"no strokes", Whiteboard::MakeSection({}), SectionResult::Ok},
        {"a count one too high", withCount(3), SectionResult::CountMismatch},
        {"a count one too low", withCount(1), SectionResult::CountMismatch},
        {"a count that would wrap 36 x count", withCount(0x80000000u), SectionResult::TooLarge},
        {"a count just over the limit", withCount(Whiteboard::k_maxStrokes + 1), SectionResult::TooLarge},
        {"a byte missing", shortBytes, SectionResult::CountMismatch},
        {"a byte too many", longBytes, SectionResult::CountMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both outputs start with leftovers, so the checks below prove that ReadSection resets
        // them on every path, refusals included.
        std::vector<Stroke> strokes{Make(9, 9, 9, 9)};
        size_t dropped = 7;
        // For the empty case data() may be null, so the size has to be looked at before any byte
        // is.
        EXPECT_EQ(Whiteboard::ReadSection(c.bytes.data(), c.bytes.size(), k_board, strokes, dropped), c.result);
        EXPECT_TRUE(strokes.empty());
        EXPECT_EQ(dropped, 0u);
    }
}

// Counts what reaches the board.
class CountingCanvas : public CpuWhiteboardCanvas {
public:
    CountingCanvas() : CpuWhiteboardCanvas(k_board) {}
    // Counts and then forwards to the real pen, so the board is still painted as usual.
    void Paint(const Stroke& s) override {
        ++m_painted;
        CpuWhiteboardCanvas::Paint(s);
    }
    // Never reset, so it holds the total over all Apply calls on this canvas.
    int m_painted = 0;
};

TEST(WhiteboardSync, EachStrokeIsPaintedOnce) {
    CountingCanvas canvas;
    // One object serves the whole test, because it has to remember from call to call what it has
    // already painted.
    WhiteboardSync sync;
    std::vector<Stroke> strokes = {Make(1, 1, 2, 2), Make(3, 3, 4, 4)};
    std::vector<uint8_t> section = Whiteboard::MakeSection(strokes);
    EXPECT_EQ(sync.Apply(section.data(), section.size(), canvas), 2u);
    // The same section again, frame after frame: nothing more.
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(sync.Apply(section.data(), section.size(), canvas), 0u);
    // Grown by one (offline or while recording the section accumulates): only the new one.
    strokes.push_back(Make(5, 5, 6, 6));
    // The section carries all three strokes again, not just the addition. The first two match what
    // was painted before, so Apply reports 1.
    section = Whiteboard::MakeSection(strokes);
    EXPECT_EQ(sync.Apply(section.data(), section.size(), canvas), 1u);
    // A new server tick carries other strokes: all of them.
    section = Whiteboard::MakeSection({Make(7, 7, 8, 8), Make(9, 9, 9, 9)});
    // These strokes do not continue the previous section, so none of them may be skipped as
    // already painted.
    EXPECT_EQ(sync.Apply(section.data(), section.size(), canvas), 2u);
    // 2 for the first section, 0 for the repeats, 1 for the growth and 2 for the new tick.
    EXPECT_EQ(canvas.m_painted, 5);
    // A grown section whose count lies paints nothing, and the next good one is read again.
    std::vector<uint8_t> bad = Whiteboard::MakeSection({Make(7, 7, 8, 8), Make(9, 9, 9, 9), Make(1, 2, 3, 4)});
    // The section holds three strokes and claims four. Its first two equal those just painted, so
    // it looks like ordinary growth until the count is checked.
    const uint32_t lie = 4;
    std::memcpy(bad.data(), &lie, sizeof(lie));
    EXPECT_EQ(sync.Apply(bad.data(), bad.size(), canvas), 0u);
    // Apply returns 0 both for a refused section and for one with nothing new; the last result
    // tells them apart.
    EXPECT_EQ(sync.GetLastResult(), SectionResult::CountMismatch);
    EXPECT_EQ(canvas.m_painted, 5);
}

TEST(WhiteboardCanvas, TheCpuPenPaintsADotAndASegment) {
    CpuWhiteboardCanvas canvas(k_board);
    canvas.Paint(Make(10, 10, 10, 10));
    // A dot of radius 1: the pixel and its four neighbours, not the diagonals.
    int painted = 0;
    // A nonzero alpha marks a painted pixel, which relies on a new canvas starting with alpha 0
    // everywhere.
    for (int y = 0; y < k_board.y; ++y)
        for (int x = 0; x < k_board.x; ++x) painted += canvas.Pixel(x, y)[3] != 0;
    EXPECT_EQ(painted, 5);
    EXPECT_EQ(canvas.Pixel(11, 10)[0], 200);
    EXPECT_EQ(canvas.Pixel(11, 11)[3], 0);
    canvas.Paint(Make(20, 5, 40, 5));
    // The segment runs along row 5 from x = 20 to 40. Radius 1 widens it to row 6 and carries it
    // past its end to x = 41, while x = 42 is two pixels away and stays empty.
    EXPECT_EQ(canvas.Pixel(30, 6)[0], 200);
    EXPECT_EQ(canvas.Pixel(41, 5)[0], 200);
    EXPECT_EQ(canvas.Pixel(42, 5)[3], 0);
    canvas.Clear();
    EXPECT_EQ(canvas.Pixel(30, 5)[3], 0);
}

}  // namespace
