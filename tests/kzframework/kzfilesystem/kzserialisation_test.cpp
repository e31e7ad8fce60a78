/*
 * Pins down the byte format of KZ::Write and KZ::Read and what they do with bad input. Values go
 * into a growable memory file and are compared as hex, or are read back from the same bytes.
 * Numbers are stored low byte first, and strings, vectors and maps carry a 32-bit count in front.
 * Reading moves through the file without any field names, so fields must be read in the order in
 * which they were written.
 */
#include "kzframework/kzfilesystem/kzserialisation.h"

#include <gtest/gtest.h>

#include "support/expectassertion.h"
#include "support/testsupport.h"
#include "support/memoryfiles.h"

namespace {

using KZ::FileHandle;

FileHandle NewMemory() { return FileHandle(new KZ::MemoryFileAppenable(), {}); }

FileHandle Over(const std::string& bytes) { return FileHandle(new KZ::MemoryFile(bytes.data(), bytes.size()), {}); }

using QvTest::Bytes;

template <typename T>
std::string Serialised(const T& value) {
    FileHandle file = NewMemory();
    EXPECT_TRUE(KZ::Write(file, value));
    return Bytes(file);
}

using QvTest::Hex;

TEST(SerialisationTest, GoldenBytes) {
    EXPECT_EQ(Hex(Serialised(std::string("abc"))), "03 00 00 00 61 62 63");
    EXPECT_EQ(Hex(Serialised(std::vector<int32_t>{})), "00 00 00 00");
    // A std::map iterates in key order, so the pairs given as 2, 1 come out as 1, 2: the count 2,
    // then 1 with 7, then 2 with 5. Equal maps therefore give equal bytes.
    EXPECT_EQ(Hex(Serialised(std::map<int32_t, int32_t>{{2, 5}, {1, 7}})),
              "02 00 00 00 01 00 00 00 07 00 00 00 02 00 00 00 05 00 00 00");
    EXPECT_EQ(Hex(Serialised(true)), "01");
    // -2 in sixteen bits is 0xfffe, stored low byte first. In the same way 1.0f is 0x3f800000.
    EXPECT_EQ(Hex(Serialised(int16_t(-2))), "fe ff");
    EXPECT_EQ(Hex(Serialised(1.0f)), "00 00 80 3f");
    EXPECT_EQ(Hex(Serialised(glm::ivec2(1, -1))), "01 00 00 00 ff ff ff ff");
    EXPECT_EQ(Hex(Serialised(glm::quat(4.0f, 1.0f, 2.0f, 3.0f))),  // w, x, y, z in; x, y, z, w out
              Hex(Serialised(glm::vec4(1.0f, 2.0f, 3.0f, 4.0f))));
    EXPECT_EQ(Hex(Serialised(std::vector<std::string>{"a", ""})), "02 00 00 00 01 00 00 00 61 00 00 00 00");
    // The length of an array is part of its type, so no count goes in front: 4 bytes here, where a
    // vector of the same two values would take 8.
    EXPECT_EQ(Hex(Serialised(std::array<uint16_t, 2>{1, 2})), "01 00 02 00");
}

TEST(SerialisationTest, MatrixColumnsInOrder) {
    glm::mat4 matrix(1.0f);
    matrix[3] = glm::vec4(1, 2, 3, 1);
    const std::string bytes = Serialised(matrix);
    ASSERT_EQ(bytes.size(), 64u);
    // glm indexes a matrix by column, and a column takes 16 bytes, so matrix[3] starts at byte 48
    // of the 64.
    EXPECT_EQ(bytes.substr(48), Serialised(glm::vec4(1, 2, 3, 1)));
    FileHandle file = Over(bytes);
    glm::mat4 back(0.0f);
    EXPECT_TRUE(KZ::Read(file, back));
    EXPECT_EQ(back, matrix);
}

TEST(SerialisationTest, RecordRoundTrip) {
    FileHandle file = NewMemory();
    const std::map<std::string, std::vector<glm::vec4>> planes{{"cut", {{0, 0, 1, 2}, {1, 0, 0, -1}}}, {"none", {}}};
    const std::vector<std::vector<float>> nested{{1.5f}, {}, {2, 3}};
    const std::vector<uint8_t> bytes{0, 255, 7};
    const uint64_t big = 0x1122334455667788ull;
    const double d = -0.125;
    KZ::Write(file, planes);
    KZ::Write(file, nested);
    KZ::Write(file, bytes);
    KZ::Write(file, big);
    KZ::Write(file, d);

    // Writing and reading share one position, which stands at the end after the writes.
    file.Seek(0);
    std::map<std::string, std::vector<glm::vec4>> planesBack;
    // Starts with content, so that the comparison below also shows that reading replaces a vector
    // and does not append to it.
    std::vector<std::vector<float>> nestedBack{{9}};
    std::vector<uint8_t> bytesBack;
    uint64_t bigBack = 0;
    double dBack = 0;
    EXPECT_TRUE(KZ::Read(file, planesBack));
    EXPECT_TRUE(KZ::Read(file, nestedBack));
    EXPECT_TRUE(KZ::Read(file, bytesBack));
    EXPECT_TRUE(KZ::Read(file, bigBack));
    EXPECT_TRUE(KZ::Read(file, dBack));
    EXPECT_EQ(planesBack, planes);
    EXPECT_EQ(nestedBack, nested);
    EXPECT_EQ(bytesBack, bytes);
    EXPECT_EQ(bigBack, big);
    EXPECT_EQ(dBack, d);
}

TEST(SerialisationTest, ReadingMergesIntoMapsAndReplacesVectors) {
    FileHandle file = Over(Serialised(std::map<int32_t, int32_t>{{1, 10}}) + Serialised(std::vector<int32_t>{}));
    std::map<int32_t, int32_t> map{{1, 1}, {2, 2}};
    std::vector<int32_t> vector{4, 5};
    KZ::Read(file, map);
    KZ::Read(file, vector);
    // Key 1 takes the stored 10, and key 2, which the file does not mention, survives. A caller
    // that wants nothing but the stored pairs has to pass an empty map.
    EXPECT_EQ(map, (std::map<int32_t, int32_t>{{1, 10}, {2, 2}}));
    EXPECT_TRUE(vector.empty());
}

TEST(SerialisationTest, EmbeddedFiles) {
    FileHandle embedded = NewMemory();
    embedded.WriteString("payload");
    FileHandle file = NewMemory();
    KZ::Write(file, embedded);
    // An embedded file has a 64-bit length in front, unlike the 32-bit counts elsewhere. The
    // record takes 8 + 7 = 15 bytes, which is where the source stands after the read below.
    EXPECT_EQ(Hex(Bytes(file).substr(0, 8)), "07 00 00 00 00 00 00 00");
    EXPECT_EQ(Bytes(file).substr(8), "payload");

    file.Seek(0);
    FileHandle target = NewMemory();
    EXPECT_TRUE(KZ::Read(file, target));
    EXPECT_EQ(Bytes(target), "payload");
    EXPECT_EQ(file.Tell(), 15u);

    // Eight zero bytes are a length of 0: the read succeeds but leaves the content of the target
    // as it was.
    FileHandle empty = Over(std::string(8, '\0'));
    FileHandle untouched = NewMemory();
    untouched.WriteString("keep");
    EXPECT_TRUE(KZ::Read(empty, untouched));
    EXPECT_EQ(Bytes(untouched), "keep");
}

TEST(SerialisationTest, DamagedInputReportsAndAllocatesNothingHuge) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    QvTest::DialogScript dialogs;
    QvTest::LogRecorder log;
    // Each case must fail for all three reads below. The counts are signed, so the first is -1 and
    // the second 2147483647. The third claims 12 with 8 bytes behind it: too few for 12
    // characters, and far from the 48 bytes that 12 integers, or the counts of 12 strings, would
    // need.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"negative count", std::string("\xff\xff\xff\xff", 4)},
        {"huge count", std::string("\xff\xff\xff\x7f", 4) + "abcd"},
        {"count beyond the rest", std::string("\x0c\x00\x00\x00", 4) + std::string(8, '\1')},
        {"truncated count", std::string("\x01\x00", 2)},
    };
    for (const auto& c : cases) {
        // The targets start with content, so finding them empty proves that a failed read clears
        // them.
        std::vector<int32_t> ints{1, 2};
        FileHandle file = Over(c.bytes);
        EXPECT_FALSE(KZ::Read(file, ints)) << c.name;
        EXPECT_TRUE(ints.empty()) << c.name;
        std::vector<std::string> strings{"x"};
        FileHandle again = Over(c.bytes);
        EXPECT_FALSE(KZ::Read(again, strings)) << c.name;
        EXPECT_TRUE(strings.empty()) << c.name;
        std::string text = "old";
        FileHandle third = Over(c.bytes);
        EXPECT_FALSE(KZ::Read(third, text)) << c.name;
        EXPECT_TRUE(text.empty()) << c.name;
    }
    // The length claims 0x0fffffffffffffff bytes with a single one behind it, and the target must
    // stay empty.
    FileHandle embedded = Over(std::string("\xff\xff\xff\xff\xff\xff\xff\x0f", 8) + "x");
    FileHandle target = NewMemory();
    EXPECT_FALSE(KZ::Read(embedded, target));
    EXPECT_EQ(target.GetSize(), 0u);
    EXPECT_TRUE(log.Contains("IO Error"));
    EXPECT_FALSE(dialogs.Requests().empty());
}

TEST(SerialisationTest, TruncatedRecordReportsEachFailingField) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    QvTest::DialogScript dialogs;
    QvTest::LogRecorder log;
    // Four bytes are stored, and the first read uses them up. The other two find nothing: a number
    // is set to 0, a vector is emptied, and each failure raises a dialog of its own, hence the 2
    // below.
    FileHandle file = Over(Serialised(int32_t(42)));
    int32_t first = 0;
    float second = 1;
    std::vector<float> third{1};
    EXPECT_TRUE(KZ::Read(file, first));
    EXPECT_FALSE(KZ::Read(file, second));
    EXPECT_FALSE(KZ::Read(file, third));
    EXPECT_EQ(first, 42);
    EXPECT_EQ(second, 0.0f);
    EXPECT_TRUE(third.empty());
    EXPECT_EQ(dialogs.Requests().size(), 2u);
}

}  // namespace
