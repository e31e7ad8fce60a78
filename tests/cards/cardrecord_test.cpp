/*
 * Pins down the byte layout and the JSON form of CardRecord. Binary cases write a record into
 * memory through Bytes and parse it back through Read, while JSON cases go through Parse and then
 * FromJson, ToJson or the two pose readers. Full supplies a record of distinct values that serves
 * both as input and as an already filled target, so a field that a reader forgets to reset shows
 * up in the comparison. Tables hold the cases, and the case name in each message tells which row
 * broke.
 */
#include "cards/cardrecord.h"

#include <gtest/gtest.h>

#include <cstring>

#include <json/json.h>

#include "support/expectassertion.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"

namespace {

// The stored bytes include zeros, so the string is built from a pointer and a size. It is built
// before the handle leaves scope, and the caller gets bytes of its own.
std::string Bytes(const CardRecord& card) {
    auto* memory = new KZ::MemoryFileAppenable();
    const KZ::FileHandle file(memory, "card");
    EXPECT_TRUE(WriteCardRecord(file, card));
    return std::string(static_cast<const char*>(file.GetPointerConst()), file.GetSize());
}

// The file gets a pointer into the caller's string, which therefore has to outlive the handle. It
// does: the handle ends with this function, and even a temporary argument lasts until the calling
// expression is complete.
bool Read(const std::string& bytes, CardRecord& card) {
    const KZ::FileHandle file(new KZ::MemoryFileNoCopy(bytes.data(), bytes.size()), "card");
    return ReadCardRecord(file, card);
}

// The values differ from the defaults (frame -1, flags false, identity rotations, unit scales),
// and the main and second sets differ from each other, so a dropped or swapped field cannot
// compare equal. glm::quat takes W first: the user rotation is W 0.5, X 0.5, Y -0.5, Z 0.5.
CardRecord Full() {
    CardRecord card;
    card.m_user_position = {1, 2, 3};
    card.m_user_rotation = glm::quat(0.5f, 0.5f, -0.5f, 0.5f);
    card.m_scene_position = {-1, 0.25f, 9};
    card.m_scene_rotation = glm::quat(0.0f, 1.0f, 0.0f, 0.0f);
    card.m_scene_scale = glm::vec3(2.5f);
    card.m_position_2 = {7, 8, 9};
    card.m_rotation_2 = glm::quat(0.0f, 0.0f, 1.0f, 0.0f);
    card.m_scale_2 = glm::vec3(0.5f);
    card.m_title = "20260102030405";
    card.m_description = "a view";
    card.m_projectName = "Brain";
    card.m_projectName_2 = "Heart";
    // Compact JSON with a single member, so parsing it and writing it again gives the same text.
    // The JSON round trip further down depends on that.
    card.m_shaderSettings = "{\"ActiveRenderer\":\"Surface\"}";
    card.m_shaderSettings_2 = "{}";
    card.m_imageFilename = "shot.png";
    card.m_imageDataFull = "iVBOR";
    card.m_imageDataThumbnail = "iVBO";
    card.m_currentFrame = 4;
    card.m_hasPose = true;
    card.m_has_2 = true;
    return card;
}

}  // namespace

TEST(CardRecordBinary, LengthsAndRoundTrips) {
    CardRecord posed;
    posed.m_hasPose = true;
    CardRecord posedSecond = posed;
    posedSecond.m_has_2 = true;
    // Second-project values without a pose. All of them have to be lost in the short form, m_has_2
    // included, which is why the expected record is a plain default one.
    CardRecord shortSecond;
    shortSecond.m_has_2 = true;
    shortSecond.m_projectName_2 = "lost";
    shortSecond.m_position_2 = {1, 1, 1};
    struct Case {
        const char* name;
        CardRecord card;
        size_t length;
        CardRecord expected;
    };
    CardRecord shortExpected;
    CardRecord posedExpected = posed;
    // The short form is 68 + 7 * 4 + 4 + 1 = 101 bytes. The pose adds 49: a flag byte, 40 bytes of
    // floats and two empty strings of 4 bytes each, stored whether or not m_has_2 is set. The
    // addends of the full case are the lengths of its nine strings, 77 in sum, which makes 227.
    const Case cases[] = {
        // 68 bytes of floats, seven empty strings, the frame and the pose byte.
        {"default", CardRecord(), 101, CardRecord()},
        {"posed", posed, 150, posedExpected},
        {"posed with second", posedSecond, 150, posedSecond},
        // Without a pose the attached project is not stored.
        {"short form drops second", shortSecond, 101, shortExpected},
        {"full", Full(), 150 + 14 + 6 + 5 + 28 + 8 + 5 + 4 + 2 + 5, Full()},
    };
    for (const Case& c : cases) {
        const std::string bytes = Bytes(c.card);
        EXPECT_EQ(bytes.size(), c.length) << c.name;
        // Starts filled, so a value left over from before the read fails the comparison with the
        // expected record.
        CardRecord back = Full();
        EXPECT_TRUE(Read(bytes, back)) << c.name;
        EXPECT_EQ(back, c.expected) << c.name;
    }
    // The default record's bytes: identity rotations and unit scales, then -1 and 0.
    const std::string bytes = Bytes(CardRecord());
    // Offset 24 skips the 12 bytes of the position and then X, Y and Z, so W is stored last
    // although glm::quat takes it first.
    float w = 0;
    std::memcpy(&w, bytes.data() + 12 + 12, 4);
    EXPECT_EQ(w, 1.0f);
    int32_t frame = 0;
    // 68 bytes of floats and seven 4-byte zero lengths put the frame at 96, and its 4 bytes put
    // the pose byte at 100, the last of the 101.
    std::memcpy(&frame, bytes.data() + 96, 4);
    EXPECT_EQ(frame, -1);
    EXPECT_EQ(bytes[100], 0);
}

TEST(CardRecordBinary, TailByteZeroEndsTheRecord) {
    // Only the flag is cleared. The second project's name, position and settings are still set in
    // the source record, yet have to read back as defaults.
    CardRecord posed = Full();
    posed.m_has_2 = false;
    std::string bytes = Bytes(posed);
    // The length 21 counts the leading byte 1 and the 20 characters after it. The non-zero first
    // byte makes it noticeable if the reader takes its flag from beyond the record.
    bytes += std::string("\x01garbage that follows", 21);
    CardRecord back;
    EXPECT_TRUE(Read(bytes, back));
    EXPECT_FALSE(back.m_has_2);
    EXPECT_EQ(back.m_projectName_2, "");
    EXPECT_EQ(back.m_position_2, glm::vec3(0.0f));
    EXPECT_EQ(back.m_projectName, "Brain");
}

TEST(CardRecordBinary, DamagedRecordsReportAndKeepWhatWasRead) {
    const std::string whole = Bytes(Full());
    // The title's length claims more bytes than the record holds.
    std::string lying = whole;
    // Close to the top of int32_t: added to the offset 72 where the title's text begins, it gives
    // 2147483704, past the maximum of 2147483647. A bounds check that adds the two in 32 bits
    // would wrap and let the length through.
    const int32_t huge = 0x7FFFFFF0;
    // The title's length is the first thing after the 68 bytes of floats.
    std::memcpy(lying.data() + 68, &huge, 4);
    const int32_t negative = -5;
    std::string negativeLength = whole;
    std::memcpy(negativeLength.data() + 68, &negative, 4);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The cuts are offsets into the 227 bytes. 30 ends two bytes into the scene position, and 80
    // leaves 8 of the title's 14 characters. 227 - 69 = 158 stops short of the pose byte at 170,
    // and 224 loses the last 3 bytes of the tail.
    const Case cases[] = {
        {"empty", ""},
        {"cut in the floats", whole.substr(0, 30)},
        {"cut in a string", whole.substr(0, 80)},
        {"cut before the pose byte", whole.substr(0, whole.size() - 69)},
        {"length beyond the bytes", lying},
        {"negative length", negativeLength},
        // The tail says an attached project follows, but it is cut short.
        {"cut in the tail", whole.substr(0, whole.size() - 3)},
    };
    for (const Case& c : cases) {
        CardRecord back = Full();
        QvTest::ExpectAssertion reported;
        EXPECT_FALSE(Read(c.bytes, back)) << c.name;
        // The target starts with a title of 14 characters, so the empty case passes only if the
        // reader cleared it. For the false lengths this bounds the title by the bytes that exist.
        EXPECT_LE(back.m_title.size(), c.bytes.size()) << c.name;
    }
    // Cut before anything: the record is the default one.
    CardRecord back = Full();
    {
        // The inner braces end the guard's lifetime before the record is compared.
        QvTest::ExpectAssertion reported;
        Read("", back);
    }
    EXPECT_EQ(back, CardRecord());
}

TEST(CardRecordBinary, StreamFormSharesThePosition) {
    auto* memory = new KZ::MemoryFileAppenable();
    const KZ::FileHandle file(memory, "two cards");
    CardRecord first = Full();
    CardRecord second;
    second.m_title = "second";
    // Both writes go to one handle without a seek between them, so the second record starts where
    // the first ended.
    EXPECT_TRUE(KZ::Write(file, first));
    EXPECT_TRUE(KZ::Write(file, second));
    // Writing leaves the position behind the second record, so it has to go back to the start. The
    // two reads below then rely on the first one stopping exactly at its record's end.
    file.Seek(0);
    CardRecord a, b;
    EXPECT_TRUE(KZ::Read(file, a));
    EXPECT_EQ(a, first);
    // The short second record follows the first's tail.
    QvTest::ExpectAssertion none(false);
    KZ::Read(file, b);
    EXPECT_EQ(b.m_title, "second");
}

namespace {

// A failed parse is reported with the text but does not stop the test, and the caller still gets
// whatever value was filled in.
Json::Value Parse(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

}  // namespace

TEST(CardRecordJson, FromJsonChangesOnlyWhatIsNamedWithTheRightType) {
    // The rotation deliberately has no W. The expected quaternions below are therefore W 0 and Z
    // 1, written as glm::quat(0, 0, 0, 1).
    const std::string pose = R"({"position":{"X":1,"Y":2,"Z":3},"rotation":{"X":0,"Y":0,"Z":1}})";
    struct Case {
        const char* name;
        std::string json;
        // Applied to a copy of Full() as the expectation.
        std::function<void(CardRecord&)> expect;
    };
    // FromJson decides m_hasPose anew on each call: Full() starts with true, and every row in
    // which no pose is applied expects false. Other members that are missing or of the wrong type
    // keep Full()'s values.
    const Case cases[] = {
        {"array", "[1,2]", [](CardRecord& c) { c.m_hasPose = false; }},
        {"number", "5", [](CardRecord& c) { c.m_hasPose = false; }},
        {"empty object", "{}", [](CardRecord& c) { c.m_hasPose = false; }},
        {"texts", R"({"title":"t","description":"d","name":"n"})",
         [](CardRecord& c) {
             c.m_title = "t";
             c.m_description = "d";
             c.m_projectName = "n";
             c.m_hasPose = false;
         }},
        {"texts of wrong types", R"({"title":5,"description":[1],"name":{"a":1}})",
         [](CardRecord& c) { c.m_hasPose = false; }},
        // W missing reads as 0.
        {"pose", R"({"pose":)" + pose + "}",
         [](CardRecord& c) {
             c.m_user_position = {1, 2, 3};
             c.m_user_rotation = glm::quat(0.0f, 0.0f, 0.0f, 1.0f);
         }},
        {"pose as text", R"({"pose":)" + Json::valueToQuotedString(pose.c_str()) + "}",
         [](CardRecord& c) {
             c.m_user_position = {1, 2, 3};
             c.m_user_rotation = glm::quat(0.0f, 0.0f, 0.0f, 1.0f);
         }},
        {"sceneSpec wins", R"({"pose":)" + pose + R"(,"sceneSpec":{"position":{"X":9}}})",
         [](CardRecord& c) {
             // sceneSpec is applied over pose. Its position names only X, and the missing Y and Z
             // become 0 rather than keeping the 2 and 3 from pose; the rotation it does not name
             // stays as pose set it.
             c.m_user_position = {9, 0, 0};
             c.m_user_rotation = glm::quat(0.0f, 0.0f, 0.0f, 1.0f);
         }},
        {"pose of no object", R"({"pose":7})", [](CardRecord& c) { c.m_hasPose = false; }},
        {"pose text that is no JSON", R"({"pose":"{oops"})", [](CardRecord& c) { c.m_hasPose = false; }},
        {"pose members of wrong types", R"({"pose":{"position":3,"rotation":"x"}})",
         [](CardRecord& c) { c.m_hasPose = false; }},
        {"null pose", R"({"pose":null})", [](CardRecord& c) { c.m_hasPose = false; }},
        {"scene pose", R"({"pose":)" + pose + R"(,"scenePose":{"scale":{"X":2,"Y":"big","Z":4}}})",
         [](CardRecord& c) {
             c.m_user_position = {1, 2, 3};
             c.m_user_rotation = glm::quat(0.0f, 0.0f, 0.0f, 1.0f);
             // A component of the wrong type reads as 0, like a missing one. The scene position
             // and rotation are not named, so they keep their values.
             c.m_scene_scale = {2, 0, 4};
         }},
        {"settings text", R"({"satelliteData":"abc","pose":)" + pose + "}",
         [](CardRecord& c) {
             c.m_shaderSettings = "abc";
             c.m_user_position = {1, 2, 3};
             c.m_user_rotation = glm::quat(0.0f, 0.0f, 0.0f, 1.0f);
         }},
        {"settings number", R"({"satelliteData":12})",
         [](CardRecord& c) {
             c.m_shaderSettings = "12";
             c.m_hasPose = false;
         }},
        {"settings object", R"({"satelliteData":{"b":1,"a":[true]}})",
         [](CardRecord& c) {
             // JsonCpp keeps object members sorted by key, so "a" comes before "b" whatever the
             // order in the input.
             c.m_shaderSettings = R"({"a":[true],"b":1})";
             c.m_hasPose = false;
         }},
        {"settings array", R"({"satelliteData":[1,2]})", [](CardRecord& c) { c.m_hasPose = false; }},
        {"frame", R"({"frame":12})",
         [](CardRecord& c) {
             c.m_currentFrame = 12;
             c.m_hasPose = false;
         }},
        {"frame bool", R"({"frame":true})",
         [](CardRecord& c) {
             c.m_currentFrame = 1;
             c.m_hasPose = false;
         }},
        {"frame real", R"({"frame":7.9})",
         [](CardRecord& c) {
             // Reals are cut toward zero, not rounded. A number beyond the int range, such as
             // 1e12, is ignored instead and the frame stays 4.
             c.m_currentFrame = 7;
             c.m_hasPose = false;
         }},
        {"frame too large", R"({"frame":1e12})", [](CardRecord& c) { c.m_hasPose = false; }},
        {"frame text", R"({"frame":"3"})", [](CardRecord& c) { c.m_hasPose = false; }},
    };
    for (const Case& c : cases) {
        CardRecord card = Full();
        CardRecord expected = Full();
        c.expect(expected);
        // Each capture has to be closed by GetCapturedStdout before the next round, because
        // GoogleTest allows only one stdout capture at a time.
        testing::internal::CaptureStdout();
        EXPECT_NO_THROW(card.FromJson(Parse(c.json))) << c.name;
        // The host's JSON is not echoed.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
        EXPECT_EQ(card, expected) << c.name;
    }
}

TEST(CardRecordJson, ToJsonWritesTheHostsMembers) {
    CardRecord card = Full();
    // The const matters: operator[] on a const Json::Value gives null for a missing member, while
    // the non-const one would insert it and spoil the isMember checks.
    const Json::Value json = card.ToJson();
    EXPECT_EQ(json["title"].asString(), "20260102030405");
    EXPECT_EQ(json["name"].asString(), "Brain");
    EXPECT_EQ(json["frame"].asInt(), 4);
    EXPECT_EQ(json["pose"]["position"]["Y"].asDouble(), 2.0);
    EXPECT_EQ(json["pose"]["rotation"]["W"].asDouble(), 0.5);
    EXPECT_EQ(json["scenePose"]["scale"]["Z"].asDouble(), 2.5);
    EXPECT_EQ(json["satelliteData"]["ActiveRenderer"].asString(), "Surface");
    for (const char* absent : {"imageDataFull", "sceneSpec", "hasPose"}) EXPECT_FALSE(json.isMember(absent)) << absent;
    // Empty or non-JSON settings stay text.
    card.m_shaderSettings = "";
    EXPECT_EQ(card.ToJson()["satelliteData"], Json::Value(""));
    card.m_shaderSettings = "not json";
    EXPECT_EQ(card.ToJson()["satelliteData"], Json::Value("not json"));
    // What ToJson writes reads back (poses, texts, frame and settings).
    CardRecord back;
    back.FromJson(Full().ToJson());
    // Lists just the fields that survive the trip. Images and the second project stay at their
    // defaults, and m_hasPose becomes true because a pose was read, not because a member says so.
    CardRecord expected;
    const CardRecord full = Full();
    expected.m_user_position = full.m_user_position;
    expected.m_user_rotation = full.m_user_rotation;
    expected.m_scene_position = full.m_scene_position;
    expected.m_scene_rotation = full.m_scene_rotation;
    expected.m_scene_scale = full.m_scene_scale;
    expected.m_title = full.m_title;
    expected.m_description = full.m_description;
    expected.m_projectName = full.m_projectName;
    expected.m_shaderSettings = full.m_shaderSettings;
    expected.m_currentFrame = full.m_currentFrame;
    expected.m_hasPose = true;
    EXPECT_EQ(back, expected);
}

TEST(CardRecordJson, PoseReadersTellWhatTheyApplied) {
    struct Case {
        const char* name;
        Json::Value pose;
        bool applied;
    };
    // A position or rotation object counts as applied even when it is empty. A string is parsed
    // first and then judged by the same rule, so "12" is valid JSON but no pose. The 5000 brackets
    // exceed JsonCpp's default nesting limit of 1000, at which its reader throws.
    const Case cases[] = {
        {"position only", Parse(R"({"position":{"X":1}})"), true},
        {"rotation only", Parse(R"({"rotation":{}})"), true},
        {"neither", Parse(R"({"other":1})"), false},
        {"null", Json::Value(), false},
        {"string of an object", Json::Value(R"({"position":{"Z":5}})"), true},
        {"string of a number", Json::Value("12"), false},
        {"bad string", Json::Value("{"), false},
        {"number", Json::Value(3.5), false},
        // Deeper than the JSON reader goes: refused, not thrown.
        {"deep string", Json::Value(std::string(5000, '[')), false},
    };
    for (const Case& c : cases) {
        CardRecord card;
        bool applied = false;
        EXPECT_NO_THROW(applied = card.PoseFromJson(c.pose)) << c.name;
        EXPECT_EQ(applied, c.applied) << c.name;
        // The scene variant is only required not to throw; its result is not compared.
        EXPECT_NO_THROW(card.ScenePoseFromJson(c.pose)) << c.name;
    }
}
