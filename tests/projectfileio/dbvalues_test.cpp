/*
 * Pins how typed values are laid out as bytes in the metadata database, and what a read gives when
 * its key is absent or its bytes are empty or damaged. The round-trip helper compares the stored
 * bytes in hex with a literal before decoding them, so an encoder and a decoder that changed
 * together would still fail. The damage cases store hand-made bytes through the untyped write,
 * past the encoders, and expect the caller's fallback and a log line naming the key.
 */
#include "projectfileio/dbvalues.h"

#include <gtest/gtest.h>

#include <glm/mat4x4.hpp>

#include "dbtestsupport.h"
#include "support/expectassertion.h"

namespace {

using ProjectIO::DBAccessor;
using QvTest::Hex;

// GoogleTest builds a new fixture for each test, so every test starts with a database of its own
// and can reuse short keys such as "k" and "v".
class DBValuesTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no case works on a database
    // that did not open.
    void SetUp() override { ASSERT_TRUE(m_scratch.Opened()) << m_scratch.Error(); }
    DBAccessor& Db() { return m_scratch.Db(); }
    std::string Stored(const std::string& key) {
        std::string value;
        EXPECT_TRUE(Db().Get(key, value)) << key;
        return value;
    }
    // Writes the value, checks its stored bytes and reads it back.
    template <typename T>
    T RoundTrip(const T& value, const std::string& expectedHex) {
        // Calls share one key, and each write replaces the last. The read falls back to T{}, so a
        // test value should differ from T{}: a refused read then shows as a mismatch.
        EXPECT_TRUE(Db().WriteValue("k", value));
        EXPECT_EQ(Hex(Stored("k")), expectedHex);
        return Db().ReadValue("k", T{});
    }

    QvTest::ScratchDatabase m_scratch;
};

// Strings and lists start with a four-byte little-endian count, and text has no terminator: "abc"
// is 3, then 61 62 63. A change to these bytes would make values already stored in this layout
// unreadable.
TEST_F(DBValuesTest, GoldenBytes) {
    ASSERT_TRUE(Db().PutString("s", "abc"));
    EXPECT_EQ(Hex(Stored("s")), "03 00 00 00 61 62 63");
    EXPECT_EQ(Db().GetString("s"), "abc");
    ASSERT_TRUE(Db().PutString("e", ""));
    EXPECT_EQ(Hex(Stored("e")), "00 00 00 00");

    EXPECT_EQ(RoundTrip(std::vector<std::string>{"a", "bc"}, "02 00 00 00 01 00 00 00 61 02 00 00 00 62 63"),
              (std::vector<std::string>{"a", "bc"}));
    EXPECT_EQ(RoundTrip(1.0f, "00 00 80 3f"), 1.0f);
    EXPECT_EQ(RoundTrip(glm::ivec2(1, -1), "01 00 00 00 ff ff ff ff"), glm::ivec2(1, -1));
    EXPECT_EQ(RoundTrip(uint64_t(0x0102030405060708), "08 07 06 05 04 03 02 01"), uint64_t(0x0102030405060708));
    // The initialiser is out of order on purpose: std::map sorts it, so the bytes are the count 2,
    // then 2 -> 9, then 5 -> 1.
    EXPECT_EQ(RoundTrip(std::map<int32_t, int32_t>{{5, 1}, {2, 9}},
                        "02 00 00 00 02 00 00 00 09 00 00 00 05 00 00 00 01 00 00 00"),
              (std::map<int32_t, int32_t>{{5, 1}, {2, 9}}));
    const ProjectIO::Box box = RoundTrip(ProjectIO::Box{glm::vec3(1, 0, 0), glm::vec3(0, 0, 2)},
                                         "00 00 80 3f 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 40");
    // The last of the six floats, at byte 20; it comes out right only if the five before it were
    // consumed in full.
    EXPECT_EQ(box.max.z, 2.0f);
    const ProjectIO::RoiMeta roi =
        RoundTrip(ProjectIO::RoiMeta{7, glm::vec3(1), glm::vec3(2)},
                  "07 00 00 00 00 00 80 3f 00 00 80 3f 00 00 80 3f 00 00 00 40 00 00 00 40 00 00 00 40");
    EXPECT_EQ(roi.id, 7);

    // Identity: 64 bytes, 1.0 at floats 0, 5, 10, 15; a translation lands in column 3.
    glm::mat4 matrix(1.0f);
    // glm indexes by column, then row, so this is float 3 * 4 + 0 = 12, at byte 48.
    matrix[3][0] = 2.0f;
    ASSERT_TRUE(Db().WriteValue("m", matrix));
    const std::string bytes = Stored("m");
    ASSERT_EQ(bytes.size(), 64u);
    for (int i = 0; i < 16; ++i) {
        float f;
        std::memcpy(&f, bytes.data() + 4 * i, 4);
        EXPECT_EQ(f, (i % 5 == 0) ? 1.0f : (i == 12 ? 2.0f : 0.0f)) << i;
    }
    EXPECT_EQ(Db().ReadValue("m", glm::mat4(0.0f)), matrix);

    // Raw values are their own bytes.
    ASSERT_TRUE(Db().WriteRaw("r", int32_t(3)));
    EXPECT_EQ(Hex(Stored("r")), "03 00 00 00");
}

// The numbers differ from field to field so that most swaps would change the bytes. They need not
// agree with each other: indexBytes is 3 beside a blob of two bytes, and both are stored as given.
TEST_F(DBValuesTest, MeshRecordsInFieldOrder) {
    MeshRecord mesh;
    mesh.vertexBlob = {0xaa};
    mesh.vertexBytes = 1;
    mesh.floatsPerVertex = 2;
    mesh.indexBlob = {0xbb, 0xcc};
    mesh.indexBytes = 3;
    mesh.bytesPerIndex = 4;
    mesh.box = {1, 0, 0, 0, 0, 0};
    const auto readMesh = RoundTrip(mesh,
                                    "01 00 00 00 aa 01 00 00 00 02 00 00 00 02 00 00 00 bb cc 03 00 00 00 04 00 00 00 "
                                    "00 00 80 3f 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(readMesh.indexBlob, mesh.indexBlob);
    EXPECT_EQ(readMesh.indexBytes, mesh.indexBytes);
    EXPECT_EQ(readMesh.bytesPerIndex, mesh.bytesPerIndex);

    MaterialRecord material;
    material.dataType = 2;
    material.size = {1, 2, 3};
    material.textureBlob = {0x01};
    // The list is prefixed with its number of vectors, not bytes: one entry gives the count 1,
    // followed by 12 bytes.
    material.entries = {glm::vec3(0, 0, 1)};
    const auto readMaterial = RoundTrip(material,
                                        "02 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 01 00 00 00 01 "
                                        "01 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3f");
    EXPECT_EQ(readMaterial.entries, material.entries);
    EXPECT_EQ(readMaterial.size, material.size);
}

TEST_F(DBValuesTest, AbsentKeysGiveTheDefaultSilently) {
    QvTest::LogRecorder log;
    EXPECT_EQ(Db().GetString("none", "d"), "d");
    EXPECT_EQ(Db().ReadValue("none", 2.5f), 2.5f);
    EXPECT_EQ(Db().ReadRaw("none", int32_t(-4)), -4);
    EXPECT_TRUE(Db().GetVec4List("none").empty());
    // Filled beforehand to prove that the read empties the caller's list even when no key matches,
    // which counts as success.
    std::vector<std::pair<std::string, float>> all{{"stale", 1.0f}};
    EXPECT_TRUE(Db().ReadAllWithPrefix("none", all));
    EXPECT_TRUE(all.empty());
    // A missing key is an ordinary state and must not be logged, unlike a damaged value.
    EXPECT_EQ(log.Text(), "");
}

TEST_F(DBValuesTest, ExperimentValuesFollowTheCurrentExperiment) {
    // The experiment has to be registered first, because selecting an unknown name is refused.
    ASSERT_TRUE(Db().AddDirectory("e2"));
    ASSERT_TRUE(Db().WriteExperimentValue("meshTransform", glm::mat4(2.0f)));
    ASSERT_TRUE(Db().SetCurrentExperiment("e2"));
    EXPECT_EQ(Db().ReadExperimentValue("meshTransform", glm::mat4(1.0f)), glm::mat4(1.0f));
    // The first write went to the experiment selected at the start, so its full key is
    // "default::meshTransform". Switching hides it from experiment reads but leaves it stored.
    EXPECT_EQ(Db().ReadValue("default::meshTransform", glm::mat4(1.0f)), glm::mat4(2.0f));
}

TEST_F(DBValuesTest, ReadAllWithPrefixSkipsEmptyValues) {
    ASSERT_TRUE(Db().WriteValue("meshColors::b", glm::vec3(2)));
    // Sorts before the other two, so the walk meets the empty value first and has to go on past
    // it. "meshColorsX" below shares letters but lies outside the prefix.
    ASSERT_TRUE(Db().Put("meshColors::a", ""));
    ASSERT_TRUE(Db().WriteValue("meshColors::c", glm::vec3(3)));
    ASSERT_TRUE(Db().WriteValue("meshColorsX", glm::vec3(9)));
    std::vector<std::pair<std::string, glm::vec3>> all;
    EXPECT_TRUE(Db().ReadAllWithPrefix("meshColors::", all));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].first, "meshColors::b");
    EXPECT_EQ(all[0].second, glm::vec3(2));
    EXPECT_EQ(all[1].first, "meshColors::c");
}

// Damaged values: nothing is half-decoded, nothing is allocated from a stated count, and
// each is reported with its key.
TEST_F(DBValuesTest, DamagedValuesFailCleanly) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    QvTest::DialogScript dialogs;  // the serialisation layer's own reports answer "Continue"
    struct Case {
        const char* name;
        std::string bytes;
        // Returns true when the read gave its fallback rather than anything decoded from the
        // bytes.
        std::function<bool(DBAccessor&)> readsDefault;
    };
    // The bytes hold zeros, so most strings are built with an explicit length; a plain literal
    // would end at the first zero. Counts are chosen to strain size arithmetic: 0x40000000 vectors
    // of 16 bytes make 2^34, which is 0 in 32 bits, so a narrow product would pass a length check.
    const std::vector<Case> cases = {
        {"string shorter than its length", std::string("\x05\0\0\0ab", 6),
         [](DBAccessor& db) { return db.GetString("v", "d") == "d"; }},
        {"string with a negative length", std::string("\xff\xff\xff\xff", 4),
         [](DBAccessor& db) { return db.GetString("v", "d") == "d"; }},
        {"string list with an absurd count", std::string("\xff\xff\xff\x7f\x01\0\0\0a", 9),
         [](DBAccessor& db) { return db.ReadValue("v", std::vector<std::string>{"d"}) == std::vector<std::string>{"d"}; }},
        {"vec4 list with an absurd count", std::string("\0\0\0\x40", 4),
         [](DBAccessor& db) { return db.GetVec4List("v").empty(); }},
        {"vec4 list one float short", std::string("\x01\0\0\0", 4) + std::string(12, '\0'),
         [](DBAccessor& db) { return db.GetVec4List("v").empty(); }},
        {"float of two bytes", std::string("\0\0", 2), [](DBAccessor& db) { return db.ReadValue("v", 7.0f) == 7.0f; }},
        {"matrix cut short", std::string(60, '\x01'),
         [](DBAccessor& db) { return db.ReadValue("v", glm::mat4(1.0f)) == glm::mat4(1.0f); }},
        {"mesh record with an absurd byte count", std::string("\xf0\xff\xff\x7f", 4) + std::string(40, '\0'),
         [](DBAccessor& db) { return db.ReadValue("v", MeshRecord{}).vertexBlob.empty(); }},
        {"material with a huge vector list", std::string(16, '\0') + std::string("\0\0\0\0", 4) + "\xff\xff\xff\x0f",
         [](DBAccessor& db) { return db.ReadValue("v", MaterialRecord{}).entries.empty(); }},
        {"raw int of three bytes", std::string("\x03\0\0", 3),
         [](DBAccessor& db) { return db.ReadRaw("v", int32_t(-1)) == -1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so a message from the case before cannot satisfy the check
        // below.
        QvTest::LogRecorder log;
        ASSERT_TRUE(Db().Put("v", c.bytes));
        EXPECT_TRUE(c.readsDefault(Db()));
        EXPECT_TRUE(log.Contains("Metadata value of \"v\"")) << log.Text();
    }

    // A family with one damaged member yields the sound members only.
    ASSERT_TRUE(Db().WriteValue("f::1", glm::ivec2(1, 2)));
    // Two bytes where an ivec2 needs eight. The read still returns true, and "f::3" moves up to
    // position 1.
    ASSERT_TRUE(Db().Put("f::2", std::string("\x01\0", 2)));
    ASSERT_TRUE(Db().WriteValue("f::3", glm::ivec2(3, 4)));
    std::vector<std::pair<std::string, glm::ivec2>> all;
    EXPECT_TRUE(Db().ReadAllWithPrefix("f::", all));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].second, glm::ivec2(3, 4));
}

}  // namespace
