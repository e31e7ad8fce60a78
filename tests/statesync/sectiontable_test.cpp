/*
 * Drives a SectionTable through its public calls and checks its two halves together: the array of
 * section start offsets and the one file that holds the values back to back. The tests write,
 * append or overwrite bytes in place, then compare offsets, file size and the values read back,
 * because a wrong shift in one section shows in the sections behind it. Damaged lengths, counts
 * and offsets must give false and leave the caller's variable as it was. The blob tests pass a
 * table through WriteSectionTable and ReadSectionTable, once with fewer sections than the table
 * has.
 */
#include "statesync/sectiontable.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "voxels/raster.h"
#include "kzframework/kzfilesystem/kzserialisation.h"
#include "statesync/recordcodec.h"
#include "support/memoryfiles.h"

using namespace StateSync;

namespace {

// Start of each section when nothing has been stored; a section ends where the next one starts. An
// empty string or list takes the 4 bytes of its count, and a list with one empty string per slot
// takes 4 + 32 * 4 = 132 bytes, as from 16 to 148. The last section runs from 900 to the end of
// the file at 2504: 1604 bytes, a count and 32 drawing nodes of 50 bytes. A change to how an empty
// value is encoded moves every later number here.
const std::array<uint64_t, k_sectionCount> k_emptyOffsets = {0,   4,   8,   12,  16,  148, 280, 412, 416, 420,
                                                             424, 428, 560, 692, 696, 700, 704, 708, 712, 716,
                                                             720, 724, 728, 744, 760, 764, 768, 900};

using QvTest::NewFile;

}  // namespace

// The outputs hold something before they are read, so the checks show that Read replaces old
// content and does not add to it: one name becomes 32 empty ones, and a filled stop list becomes
// empty.
TEST(SectionTable, NewTableHoldsTheEmptyValues) {
    SectionTable table;
    EXPECT_EQ(table.GetOffsets(), k_emptyOffsets);
    EXPECT_EQ(table.GetFile().GetSize(), 2504u);
    std::vector<std::string> names = {"kept"};
    ASSERT_TRUE(table.Read(UserNames, names));
    EXPECT_EQ(names, std::vector<std::string>(32));
    TransferFunctionColorStops stops = {{0.5f, glm::vec3(1.0f)}};
    ASSERT_TRUE(table.Read(TransferFunctionColors, stops));
    EXPECT_TRUE(stops.empty());
    Raster raster;
    ASSERT_TRUE(table.Read(PaletteRaster, raster));
    EXPECT_EQ(raster.GetSize(), glm::ivec3(0));
}

TEST(SectionTable, ReplacingAValueMovesOnlyTheLaterOffsets) {
    SectionTable table;
    // Ten characters make section 0 grow from 4 to 14 bytes. Its own start stays 0, while the 27
    // later starts and the file size rise by 10, so 2504 becomes 2514.
    table.Write(OpenedProject, std::string("0123456789"));
    for (int i = 0; i < k_sectionCount; ++i) EXPECT_EQ(table.GetOffsets()[i], k_emptyOffsets[i] + (i > 0 ? 10 : 0));
    EXPECT_EQ(table.GetFile().GetSize(), 2514u);
    std::string name;
    ASSERT_TRUE(table.Read(OpenedProject, name));
    EXPECT_EQ(name, "0123456789");

    // Shrinking restores the offsets and gives the bytes back: the file is the values alone.
    table.Write(OpenedProject, std::string());
    EXPECT_EQ(table.GetOffsets(), k_emptyOffsets);
    EXPECT_EQ(table.GetFile().GetSize(), 2504u);
    // The avatar list lies behind the resized section, so it decodes to 32 entries only if its
    // bytes moved back together with its offset.
    std::vector<std::string> urls;
    ASSERT_TRUE(table.Read(UserAvatarURLs, urls));
    EXPECT_EQ(urls.size(), 32u);

    // Same size: nothing moves. The last section never moves anything.
    table.Write(AttachedProject, std::string());
    EXPECT_EQ(table.GetOffsets(), k_emptyOffsets);
    const TransferFunctionOpacityStops opacity = {{0.0f, 0.0f}, {0.25f, 0.5f}, {1.0f, 1.0f}};
    table.Write(TransferFunctionOpacity, opacity);
    TransferFunctionOpacityStops back;
    ASSERT_TRUE(table.Read(TransferFunctionOpacity, back));
    EXPECT_EQ(back, opacity);
    // A later section still reads right after an earlier one grew.
    std::map<std::string, glm::mat4> meshes = {{"hull", glm::mat4(2.0f)}};
    table.Write(IndependentMeshTransforms, meshes);
    std::map<std::string, glm::mat4> meshesBack;
    ASSERT_TRUE(table.Read(IndependentMeshTransforms, meshesBack));
    EXPECT_EQ(meshesBack, meshes);
    ASSERT_TRUE(table.Read(TransferFunctionOpacity, back));
    EXPECT_EQ(back, opacity);
}

// Lists filled and emptied again and again, as the room does with its strokes every tick:
// what is erased leaves the file and its memory, in every list section and in the last one.
TEST(SectionTable, RepeatedAppendAndEraseStaysBounded) {
    const MaskStroke stroke{{1.0f, 2.0f, 3.0f, 4.0f}, 7u, {}};
    KZ::FileHandle encoded = NewFile();
    for (int i = 0; i < 100; ++i) Encode(encoded, stroke);
    // Points into the memory of `encoded`, which must therefore stay alive and unwritten while the
    // cases run. It holds 100 * 84 = 8400 bytes. The whiteboard case borrows the first 100 * 36 =
    // 3600 of them, which works because this test checks sizes and never decodes the appended
    // entries.
    const auto* strokes = static_cast<const uint8_t*>(encoded.GetPointerConst());
    std::vector<uint8_t> nodes(size_t(100) * k_drawingNodeSize, 1);
    // `erase` must bring the section back to its empty value, or the size check in each round
    // fails. For drawing points that value is 32 default nodes, not a list without entries.
    struct Case {
        const char* what;
        int section;
        const uint8_t* entries;
        uint32_t entrySize;
        std::function<void(SectionTable&)> erase;
    } cases[] = {
        {"mask strokes", MaskStrokes, strokes, 84, [](SectionTable& t) { t.Write(MaskStrokes, std::vector<MaskStroke>()); }},
        {"whiteboard strokes, behind a long value", WhiteboardStrokes, strokes, 36,
         [](SectionTable& t) { t.Write(WhiteboardStrokes, std::vector<WhiteboardStroke>()); }},
        {"drawing points, the last section", DrawingPoints, nodes.data(), k_drawingNodeSize,
         [](SectionTable& t) { t.Write(DrawingPoints, std::vector<DrawingNode>(32)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SectionTable table;
        // Gives the file a long value that must survive every shift. With it `empty` is 2504 +
        // 20000 = 22504 bytes.
        table.Write(ShaderUniforms, std::string(20000, 'u'));
        const uint64_t empty = table.GetFile().GetSize();
        const auto offsets = table.GetOffsets();
        uint64_t largest = 0;
        // Bytes that an erase left behind would pile up here: for mask strokes, 1000 rounds of
        // 8400 bytes come to 8.4 million. The ASSERT in the loop stops at the first round that
        // does not return to `empty`.
        for (int round = 0; round < 1000; ++round) {
            ASSERT_TRUE(table.AppendEntries(c.section, c.entries, 100, c.entrySize));
            largest = std::max(largest, table.GetFile().GetSize());
            c.erase(table);
            ASSERT_EQ(table.GetFile().GetSize(), empty) << "round " << round;
        }
        EXPECT_EQ(largest, empty + 100 * c.entrySize);
        EXPECT_EQ(table.GetOffsets(), offsets);
        // The memory too: at most the growth rule's buffer for the largest content, doubled.
        const auto* memory = dynamic_cast<const KZ::MemoryFileAppenable*>(table.GetFile().GetFile().get());
        ASSERT_NE(memory, nullptr);
        EXPECT_LE(memory->GetCapacity(), 4 * largest);
        std::string uniforms;
        ASSERT_TRUE(table.Read(ShaderUniforms, uniforms));
        EXPECT_EQ(uniforms.size(), 20000u);
        std::vector<std::string> urls;
        ASSERT_TRUE(table.Read(UserAvatarURLs, urls));
        EXPECT_EQ(urls.size(), 32u);
    }
    // A long value replaced by a short one frees its buffer, not only its bytes.
    SectionTable table;
    // Eight MiB are written and then replaced by an empty string. The file size alone would not
    // show a buffer that was kept, so the capacity is checked as well.
    table.Write(ShaderUniforms, std::string(size_t(8) << 20, 'u'));
    table.Write(ShaderUniforms, std::string());
    EXPECT_EQ(table.GetFile().GetSize(), 2504u);
    EXPECT_LE(dynamic_cast<const KZ::MemoryFileAppenable*>(table.GetFile().GetFile().get())->GetCapacity(), 16384u);
}

TEST(SectionTable, CopiesAreIndependentAndAssignedTablesShareTheirFile) {
    SectionTable source;
    // Copy construction duplicates the file: what is written to `copy` must not appear in
    // `source`, whose uniforms still read as an empty string.
    SectionTable copy(source);
    copy.Write(ShaderUniforms, std::string("{}"));
    std::string text = "untouched";
    EXPECT_TRUE(source.Read(ShaderUniforms, text));
    EXPECT_EQ(text, "");

    SectionTable joined;
    joined = source;
    // Assignment shares the file, so the four added characters go into the bytes that both tables
    // use, but only the offsets of `joined` follow. After a write through one of two such tables,
    // the offsets of the other no longer describe the file.
    joined.Write(PaletteHash, std::string("fire"));
    // Offsets are the table's own; the bytes behind them are shared.
    EXPECT_NE(source.GetOffsets(), joined.GetOffsets());
    EXPECT_EQ(source.GetFile().GetFile(), joined.GetFile().GetFile());
}

TEST(SectionTable, DamagedSectionsReadAsAbsent) {
    // Bytes from a peer: refused quietly, without an assertion report.
    SectionTable table;
    table.Write(ShaderUniforms, std::string("abc"));
    // A peer's string length that runs past its section.
    uint64_t begin = 0, end = 0;
    ASSERT_TRUE(table.GetRange(ShaderUniforms, begin, end));
    // The section holds 4 + 3 = 7 bytes, so a length of 1000 reaches far past its end. Read must
    // notice this before it touches `text`.
    const int32_t huge = 1000;
    std::memcpy(static_cast<uint8_t*>(table.GetFile().GetPointer()) + begin, &huge, 4);
    std::string text = "mine";
    EXPECT_FALSE(table.Read(ShaderUniforms, text));
    EXPECT_EQ(text, "mine");
    // Offsets that point outside the file.
    table.GetOffsets()[SurfaceTagOpacities] = 1u << 30;
    std::map<std::string, float> opacities = {{"a", 1.0f}};
    EXPECT_FALSE(table.Read(SurfaceTagOpacities, opacities));
    EXPECT_FALSE(table.Read(LengthMeasurements, opacities));
    EXPECT_EQ(opacities.size(), 1u);
    // 99 is no section number at all, so the index has to be checked before the offsets are looked
    // up.
    EXPECT_FALSE(table.Read(99, text));
}

// Entries added to a list section by their bytes: the sections behind it move once and keep
// their values; a section that holds no list of such entries is left as it was.
TEST(SectionTable, AppendedEntriesJoinTheirListOrAreRefused) {
    const MaskStroke stroke{{1.0f, 2.0f, 3.0f, 4.0f}, 7u, {}};
    KZ::FileHandle encoded = NewFile();
    Encode(encoded, stroke);
    const auto* entry = static_cast<const uint8_t*>(encoded.GetPointerConst());
    const uint32_t size = uint32_t(encoded.GetSize());
    const TransferFunctionOpacityStops stops = {{0.25f, 0.5f}};
    // `damage` runs on a table that already holds the opacity stops and prepares the mask section;
    // `appended` is the answer expected from AppendEntries afterwards.
    struct Case {
        const char* what;
        std::function<void(SectionTable&)> damage;
        bool appended;
    } cases[] = {
        {"an empty list", [](SectionTable&) {}, true},
        {"a list of two", [&](SectionTable& t) { t.Write(MaskStrokes, std::vector<MaskStroke>(2, stroke)); }, true},
        {"a section of no bytes", [](SectionTable& t) { t.GetOffsets()[MaskStrokes] = t.GetOffsets()[MaskStrokes + 1]; },
         true},
        {"a count its bytes do not hold",
         [](SectionTable& t) {
             uint64_t begin = 0, end = 0;
             t.GetRange(MaskStrokes, begin, end);
             // The section is only the 4 bytes of its count, while three strokes would need 4 + 3
             // * 84 = 256. Appending on top of such a count would leave a list that cannot be
             // decoded.
             const int32_t count = 3;
             std::memcpy(static_cast<uint8_t*>(t.GetFile().GetPointer()) + begin, &count, 4);
         },
         false},
        {"entries of another size", [](SectionTable& t) { t.Write(MaskStrokes, std::string("abcdef")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SectionTable table;
        table.Write(TransferFunctionOpacity, stops);
        c.damage(table);
        std::vector<MaskStroke> before;
        // The result is not checked on purpose of the cases: where the section cannot be read,
        // `before` stays empty, and an accepted append must then give exactly one entry.
        table.Read(MaskStrokes, before);
        const auto offsets = table.GetOffsets();
        const uint64_t fileSize = table.GetFile().GetSize();
        EXPECT_EQ(table.AppendEntries(MaskStrokes, entry, 1, size), c.appended);
        if (c.appended) {
            std::vector<MaskStroke> after;
            ASSERT_TRUE(table.Read(MaskStrokes, after));
            ASSERT_EQ(after.size(), before.size() + 1);
            EXPECT_EQ(after.back().operation, 7u);
            EXPECT_EQ(after.back().values[3], 4.0f);
        } else {
            EXPECT_EQ(table.GetOffsets(), offsets);
            EXPECT_EQ(table.GetFile().GetSize(), fileSize);
        }
        // The stops were stored before the damage and the append, and must read back the same
        // whether the entry was accepted or refused.
        TransferFunctionOpacityStops read;
        ASSERT_TRUE(table.Read(TransferFunctionOpacity, read));
        EXPECT_EQ(read, stops);
    }
    // The last section runs to the end of the file: the file grows.
    SectionTable table;
    // The last section already holds 32 default nodes, so one more makes 33. The two refusals
    // below it cover an entry size of 0 and a section number equal to k_sectionCount, one past the
    // last valid index.
    std::vector<uint8_t> node(k_drawingNodeSize, 0);
    node[0] = 1;
    EXPECT_TRUE(table.AppendEntries(DrawingPoints, node.data(), 1, k_drawingNodeSize));
    std::vector<DrawingNode> nodes;
    ASSERT_TRUE(table.Read(DrawingPoints, nodes));
    EXPECT_EQ(nodes.size(), 33u);
    EXPECT_FALSE(table.AppendEntries(MaskStrokes, entry, 1, 0));
    EXPECT_FALSE(table.AppendEntries(k_sectionCount, entry, 1, size));
}

TEST(SectionTable, BlobRoundTripAndRefusals) {
    SectionTable source;
    source.Write(OpenedProject, std::string("cells"));
    source.Write(SurfaceTagOpacities, std::map<std::string, float>{{"nucleus", 0.5f}});
    KZ::FileHandle blob = NewFile();
    WriteSectionTable(blob, source);

    SectionTable target;
    target.Write(AttachedProject, std::string("a much longer earlier value"));
    // Writing left the handle at the end of the blob, so it must go back to the start. The Tell
    // check then shows that reading takes up the whole blob and no less.
    blob.Seek(0);
    ASSERT_TRUE(ReadSectionTable(blob, target));
    EXPECT_EQ(blob.Tell(), blob.GetSize());
    EXPECT_EQ(target.GetOffsets(), source.GetOffsets());
    // The bytes exactly: nothing of the longer earlier value stays behind them.
    EXPECT_EQ(QvTest::Bytes(target.GetFile()), QvTest::Bytes(source.GetFile()));
    std::string name;
    ASSERT_TRUE(target.Read(OpenedProject, name));
    EXPECT_EQ(name, "cells");

    struct Case {
        const char* what;
        size_t at;  // byte offset in the blob
        uint64_t value;
    };
    // The blob is a uint64 section count, 28 uint64 offsets, a uint64 byte count and then the
    // bytes. Offset i is thus at 8 + 8 * i, and the byte count is at 8 + 8 * 28 = 232. Offset 5
    // becomes 1 although offset 4 is larger, which breaks the rule that offsets never decrease.
    const Case refused[] = {
        {"a newer layout", 0, 29},
        {"a first offset that is not 0", 8, 4},
        {"a decreasing offset", 8 + 8 * 5, 1},
        {"an offset beyond the bytes", 8 + 8 * 27, 1u << 20},
        {"more bytes than the blob holds", 8 + 8 * 28, 1u << 20},
    };
    for (const Case& c : refused) {
        KZ::FileHandle damaged = NewFile();
        // Each case damages its own copy, so the faults do not add up and `blob` stays valid for
        // the next one.
        damaged.Write(blob.GetPointerConst(), blob.GetSize());
        std::memcpy(static_cast<uint8_t*>(damaged.GetPointer()) + c.at, &c.value, 8);
        damaged.Seek(0);
        SectionTable untouched;
        EXPECT_FALSE(ReadSectionTable(damaged, untouched)) << c.what;
        EXPECT_EQ(untouched.GetOffsets(), k_emptyOffsets) << c.what;
        EXPECT_EQ(untouched.GetFile().GetSize(), 2504u) << c.what;
    }
}

TEST(SectionTable, OlderBlobKeepsItsSectionsAndTheNewOnesReadEmpty) {
    // A layout of three sections: two strings and a third string running to the end.
    KZ::FileHandle blob = NewFile();
    KZ::Write(blob, uint64_t(3));
    // The loop variable's type turns each number into the eight bytes that the blob format uses.
    // The values follow from the strings below: "first" takes 4 + 5 = 9 bytes and the empty string
    // 4 more, so the third section starts at 13.
    for (uint64_t offset : {0, 9, 13}) KZ::Write(blob, offset);
    KZ::FileHandle bytes = NewFile();
    KZ::Write(bytes, std::string("first"));
    KZ::Write(bytes, std::string());
    KZ::Write(bytes, std::string("uniform"));
    KZ::Write(blob, bytes.GetSize());
    blob.Write(bytes.GetPointerConst(), bytes.GetSize());
    blob.Seek(0);

    SectionTable table;
    ASSERT_TRUE(ReadSectionTable(blob, table));
    std::string value;
    ASSERT_TRUE(table.Read(OpenedProject, value));
    EXPECT_EQ(value, "first");
    ASSERT_TRUE(table.Read(ShaderUniforms, value));
    EXPECT_EQ(value, "uniform");
    value = "kept";
    // Sections that the blob did not bring have no bytes to decode, so Read answers false and the
    // caller keeps its value; callers have to supply their own default.
    EXPECT_FALSE(table.Read(AttachedShaderUniforms, value));
    EXPECT_FALSE(table.Read(DrawingPoints, value));
    EXPECT_EQ(value, "kept");
}

// Counting points of section 7 from a peer: a count larger than the section holds is refused
// before anything is allocated, and the caller's list stays.
TEST(SectionTable, CountingPointsShorterThanTheirCountAreRefused) {
    SectionTable table;
    const CountingPointList points = {{{1, 2, 3}, 4, 5}, {{6, 7, 8}, 1, 9}};
    table.Write(CountingPoints, points);
    CountingPointList back;
    ASSERT_TRUE(table.Read(CountingPoints, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].position, glm::vec3(6, 7, 8));
    EXPECT_EQ(back[1].uniqueID, 9);
    uint64_t begin = 0, end = 0;
    ASSERT_TRUE(table.GetRange(CountingPoints, begin, end));
    // A counting point takes 20 bytes, three floats and two 32-bit integers, so two of them and
    // the count make 44.
    EXPECT_EQ(end - begin, 4u + 2 * 20);
    // A count of 3 is just one too many, needing 64 bytes where 44 exist. 0x7fffffff would ask for
    // about 43 billion bytes, more than a 32-bit product can hold, and -1 becomes huge if it is
    // taken as unsigned.
    for (int32_t count : {3, 0x7fffffff, -1}) {
        std::memcpy(static_cast<uint8_t*>(table.GetFile().GetPointer()) + begin, &count, 4);
        CountingPointList mine = {{{9, 9, 9}, 0, 0}};
        EXPECT_FALSE(table.Read(CountingPoints, mine)) << count;
        EXPECT_EQ(mine.size(), 1u);
    }
}
