/*
 * Pins the byte layout of update records and the bookkeeping of the section table. The first test
 * encodes values into fresh memory files and compares them byte for byte with little-endian words,
 * then checks sizes computed without a file. The second runs a table of cases, each writing a list
 * of records into its own new SectionTable, then checking the section's range, the offsets after
 * it and the file size before reading the value back. It ends each case by emptying the section
 * and comparing with the state recorded at the start.
 */
#include "statesync/updaterecords.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "voxels/raster.h"
#include "statesync/sectiontable.h"
#include "support/memoryfiles.h"

using namespace StateSync;
using T = IStateProcessor;

namespace {

using QvTest::NewFile;

// Copies the file from its first byte through the raw pointer, so a comparison covers headers and
// any surplus bytes at the end.
std::vector<uint8_t> Contents(const KZ::FileHandle& file) {
    const auto* bytes = static_cast<const uint8_t*>(file.GetPointerConst());
    return std::vector<uint8_t>(bytes, bytes + file.GetSize());
}

// Shifts pick out the bytes lowest first, so the expected data does not depend on the host's byte
// order: 218 becomes DA 00 00 00.
std::vector<uint8_t> Le32(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> (8 * i)));
    return bytes;
}

}  // namespace

TEST(UpdateRecords, GoldenBytes) {
    // A whiteboard stroke: eight int32 and the radius.
    KZ::FileHandle stroke = NewFile();
    ASSERT_TRUE(Encode(stroke, WhiteboardStroke{10, 20, 11, 21, 255, 0, 0, 255, 1.0f}));
    // 0x3F800000 is the bit pattern of the float 1.0f, so the radius is checked as raw bits.
    EXPECT_EQ(Contents(stroke), Le32({10, 20, 11, 21, 255, 0, 0, 255, 0x3F800000}));
    EXPECT_EQ(stroke.GetSize(), 36u);

    // The identity: 1.0 at floats 0, 5, 10 and 15.
    KZ::FileHandle identity = NewFile();
    ASSERT_TRUE(WriteUpdateRecord(identity, T::ProjectTransformation, glm::mat4(1.0f)));
    // The record type leads as a four-byte word, and the sixteen floats bring the record to 68
    // bytes.
    std::vector<uint32_t> words = {201};
    // An identity matrix is symmetric, so these words do not tell column order from row order.
    for (int i = 0; i < 16; ++i) words.push_back(i % 5 == 0 ? 0x3F800000u : 0u);
    EXPECT_EQ(Contents(identity), Le32(words));

    // A per-user record names its slot; a global one carries none.
    KZ::FileHandle user = NewFile();
    ASSERT_TRUE(WriteUserUpdateRecord(user, T::UserColors, 31, int32_t(-1)));
    // Slot 31 takes a word of its own between type and value, making 12 bytes; -1 is stored as all
    // ones.
    EXPECT_EQ(Contents(user), Le32({218, 0x1F, 0xFFFFFFFF}));
    KZ::FileHandle global = NewFile();
    ASSERT_TRUE(WriteUpdateRecord(global, T::SkyboxID, int32_t(2)));
    EXPECT_EQ(Contents(global), Le32({225, 2}));

    // A colour map in ascending key order: 20 bytes.
    KZ::FileHandle colours = NewFile();
    // The keys are given out of order, but std::map sorts them, so the words are the count 2, then
    // 1, 5 and 2, 7.
    ASSERT_TRUE(Encode(colours, std::map<int32_t, int32_t>{{2, 7}, {1, 5}}));
    EXPECT_EQ(Contents(colours), Le32({2, 1, 5, 2, 7}));

    // Record sizes are known before writing.
    const MaskStroke mask;
    const DrawingNode node;
    // The flag says whether a user slot is included. Without it a mask stroke takes 4 + 84 bytes;
    // with it a drawing node takes 4 + 4 + 50.
    EXPECT_EQ(UpdateRecordSize(false, mask), 88u);
    EXPECT_EQ(UpdateRecordSize(true, node), 58u);
    // Strings and vectors need four bytes beyond the type and their contents: 4 + 4 + 3 here, and
    // 4 + 4 + 160 for the ten vec4 below.
    EXPECT_EQ(UpdateRecordSize(false, std::string("abc")), 11u);
    EXPECT_EQ(UpdateRecordSize(false, std::vector<glm::vec4>(10)), 168u);
    // A hash field has a fixed 65 bytes and no length word, so 4 + 65. The 80 characters are cut
    // to 64, and index 64 holds the terminating zero.
    EXPECT_EQ(UpdateRecordSize(false, MakeHashField(std::string(80, 'a'))), 69u);
    EXPECT_EQ(MakeHashField(std::string(80, 'a'))[64], 0);
}

// Every record-list section keeps the Part's sizes: it grows by the computed size, moves the
// later offsets, and a shrink leaves trailing bytes that no reader sees.
TEST(SectionTable, RecordListsRoundTripWithTheirSizes) {
    // The std::function members hide the differing value types, so one loop can drive all
    // sections.
    struct Case {
        const char* what;
        int section;
        std::function<void(SectionTable&)> write;
        uint64_t size;  // the value's bytes
        std::function<bool(const SectionTable&)> readsBack;
    };
    const std::vector<ColorPoint> points = {{glm::vec3(1), 2, 3}, {glm::vec3(4), 5, 6}};
    const std::vector<Arrow> arrows(3);
    const std::vector<Box> boxes(2);
    const std::vector<WhiteboardStroke> strokes = {WhiteboardStroke{1, 2, 3, 4, 5, 6, 7, 8, 2.0f}};
    const std::vector<AngleAnchor> angles(2);
    // Each inner list carries its own count, so the sizes add up as 4 + (4 + 60) + (4 + 20) = 92.
    const LengthMeasurementList lengths = {std::vector<Anchor>(3), std::vector<Anchor>(1)};
    std::vector<MaskStroke> masks(2);
    // 0x407 does not fit in one byte, so reading it back shows that the upper bits survive.
    masks[1].operation = 0x400 | 7;
    // A series costs 20 bytes plus 16 for each point. Series 9 has no points and must still come
    // back as an entry.
    const MultiTrackingSeriesMap series = {{1, {glm::ivec3(1), {{0, glm::vec3(1)}, {2, glm::vec3(2)}}}}, {9, {}}};
    std::vector<DrawingNode> nodes(32);
    nodes[31].stroke = 65535;
    nodes[31].kind = 2;
    // The lambdas capture the values above by reference, so those values must outlive this array.
    const Case cases[] = {
        {"counting points", Section::CountingPoints, [&](SectionTable& t) { t.Write(Section::CountingPoints, points); },
         4 + 2 * 20, [&](const SectionTable& t) { std::vector<ColorPoint> v; return t.Read(Section::CountingPoints, v) && v.size() == 2 && v[1].uniqueID == 6; }},
        {"arrows", Section::ArrowDecorations, [&](SectionTable& t) { t.Write(Section::ArrowDecorations, arrows); }, 4 + 3 * 88,
         [&](const SectionTable& t) { std::vector<Arrow> v; return t.Read(Section::ArrowDecorations, v) && v.size() == 3; }},
        {"boxes", Section::BoxDecorations, [&](SectionTable& t) { t.Write(Section::BoxDecorations, boxes); }, 4 + 2 * 72,
         [&](const SectionTable& t) { std::vector<Box> v; return t.Read(Section::BoxDecorations, v) && v.size() == 2; }},
        {"whiteboard strokes", Section::WhiteboardStrokes, [&](SectionTable& t) { t.Write(Section::WhiteboardStrokes, strokes); },
         4 + 36, [&](const SectionTable& t) { std::vector<WhiteboardStroke> v; return t.Read(Section::WhiteboardStrokes, v) && v.size() == 1 && v[0].radius == 2.0f; }},
        {"angles", Section::AngleMeasurements, [&](SectionTable& t) { t.Write(Section::AngleMeasurements, angles); }, 4 + 2 * 40,
         [&](const SectionTable& t) { std::vector<AngleAnchor> v; return t.Read(Section::AngleMeasurements, v) && v.size() == 2; }},
        {"lengths", Section::LengthMeasurements, [&](SectionTable& t) { t.Write(Section::LengthMeasurements, lengths); },
         4 + (4 + 3 * 20) + (4 + 20), [&](const SectionTable& t) { LengthMeasurementList v; return t.Read(Section::LengthMeasurements, v) && v.size() == 2 && v[0].size() == 3; }},
        {"mask strokes", Section::MaskStrokes, [&](SectionTable& t) { t.Write(Section::MaskStrokes, masks); }, 4 + 2 * 84,
         [&](const SectionTable& t) { std::vector<MaskStroke> v; return t.Read(Section::MaskStrokes, v) && v.size() == 2 && v[1].operation == 0x407; }},
        {"tracking series", Section::MultiTrackingSeries, [&](SectionTable& t) { t.Write(Section::MultiTrackingSeries, series); },
         4 + (20 + 2 * 16) + 20, [&](const SectionTable& t) { MultiTrackingSeriesMap v; return t.Read(Section::MultiTrackingSeries, v) && v.size() == 2 && v.at(1).points.size() == 2; }},
        {"drawing points", Section::DrawingPoints, [&](SectionTable& t) { t.Write(Section::DrawingPoints, nodes); }, 4 + 32 * 50,
         [&](const SectionTable& t) { std::vector<DrawingNode> v; return t.Read(Section::DrawingPoints, v) && v.size() == 32 && v[31].stroke == 65535; }},
    };
    for (const Case& c : cases) {
        // A new table for each case keeps one section's growth out of the next case's baseline.
        SectionTable table;
        const auto empty = table.GetOffsets();
        const uint64_t emptySize = table.GetFile().GetSize();
        uint64_t begin = 0, end = 0;
        ASSERT_TRUE(table.GetRange(c.section, begin, end));
        // The section already occupies bytes in a new table, so growth is the new size less this
        // one, not the whole new size.
        const uint64_t old = end - begin;
        c.write(table);
        ASSERT_TRUE(table.GetRange(c.section, begin, end)) << c.what;
        if (c.section != Section::DrawingPoints) {
            EXPECT_EQ(end - begin, c.size) << c.what;
            // The section's own offset and those before it stay put; each later one moves by the
            // growth. If a section went from 4 to 44 bytes, they would move by 40.
            for (int i = 0; i < k_sectionCount; ++i)
                EXPECT_EQ(table.GetOffsets()[i], empty[i] + (i > c.section ? c.size - old : 0)) << c.what << " offset " << i;
            EXPECT_EQ(table.GetFile().GetSize(), emptySize + c.size - old) << c.what;
        } else {
            EXPECT_EQ(table.GetOffsets(), empty) << "the last section moves no offset";
        }
        EXPECT_TRUE(c.readsBack(table)) << c.what;

        // Emptying it again restores the offsets and the file's size.
        if (c.section == Section::DrawingPoints)
            table.Write(c.section, std::vector<DrawingNode>(32));
        else
            table.Write(c.section, std::vector<ColorPoint>());
        // With no records in it, an empty list looks the same for any record type, so one
        // ColorPoint list empties the other sections. Drawing points go back to 32 default nodes
        // instead.
        EXPECT_EQ(table.GetOffsets(), empty) << c.what;
        EXPECT_EQ(table.GetFile().GetSize(), emptySize) << c.what;
        // Reads a section that no case writes, to show that growing and shrinking another one left
        // its 32 entries readable.
        std::vector<std::string> urls;
        EXPECT_TRUE(table.Read(Section::UserAvatarURLs, urls) && urls.size() == 32) << c.what;
    }
}
