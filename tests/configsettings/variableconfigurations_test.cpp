/*
 * Checks the XML form of a settings store in both directions: what is written, what is accepted
 * and what is refused. Documents are built as text and handed to the store as files in memory, so
 * no disk is involved and each test works on stores of its own. Loading merges into what a store
 * already holds, element by element, while a document that cannot be parsed or has the wrong root
 * changes nothing. Single bad values are left out without failing the rest of the load.
 */
#include "configsettings/variableconfigurations.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

// Passes the length along, so text with zero bytes inside arrives whole. The callers load in the
// same expression that makes the handle, so the text is still alive while it is read.
KZ::FileHandle Text(const std::string& text) {
    return KZ::FileHandle(std::make_shared<KZ::MemoryFile>(text.data(), text.size()), "test.xml");
}

std::string Document(const std::string& body) { return "<?xml version=\"1.0\"?>\n<config>\n" + body + "</config>\n"; }

}  // namespace

TEST(VariableConfigurationsTest, SavedFileFollowsTypeOrderAndWrittenForms) {
    VariableConfigurations store;
    // Variables are set in an order unlike the written one, string first and bool near the end, so
    // the order found below must come from the types. The explicit template argument is needed
    // because a literal would otherwise be taken as a character pointer.
    store.Set<std::string>("title", "Brain & <Spine>");
    store.Set("rotation", glm::quat(1, 0, 0, 0));
    store.Set<int32_t>("count", -4);
    store.Set("half", 0.5f);
    store.Set("on", true);
    store.Set("offset", glm::vec2(0.5f, 0.25f));
    const std::string text = store.SaveToString();

    const size_t boolAt = text.find("<bool name=\"on\" value=\"True\" />");
    const size_t intAt = text.find("<int name=\"count\" value=\"-4\" />");
    const size_t floatAt = text.find("<float name=\"half\" value=\"0.500000\" />");
    const size_t vec2At = text.find("<vec2 name=\"offset\" value=\"0.500000 0.250000\" />");
    // The quaternion is written with w first, as in its constructor.
    const size_t quatAt = text.find("<quat name=\"rotation\" value=\"1.000000 0.000000 0.000000 0.000000\" />");
    // Inside an attribute & and < have to be escaped, while > may stand as it is.
    const size_t stringAt = text.find("<string name=\"title\" value=\"Brain &amp; &lt;Spine>\" />");
    // Checking the last position is enough: a text not found gives the largest possible value,
    // which would break one of the comparisons that follow.
    ASSERT_NE(stringAt, std::string::npos) << text;
    EXPECT_LT(boolAt, intAt);
    EXPECT_LT(intAt, floatAt);
    EXPECT_LT(floatAt, vec2At);
    EXPECT_LT(vec2At, quatAt);
    EXPECT_LT(quatAt, stringAt);
    EXPECT_EQ(text.find("<?xml version=\"1.0\"?>\n<config>\n\t<bool"), 0u) << text;
}

TEST(VariableConfigurationsTest, LoadingRules) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    VariableConfigurations store;
    QvTest::DialogScript dialogs;
    QvTest::LogRecorder log;
    // Each line tests one rule: type words are matched with their case, a bool must be a known
    // word, too few numbers refuse the variable, surplus numbers are ignored and a missing value
    // loads as zero.
    ASSERT_TRUE(store.LoadFromFile(Text(Document(
        "\t<int name=\"captureFrameRate\" value=\"30\" />\n"
        "\t<Int name=\"ignored\" value=\"1\" />\n"
        "\t<!-- a comment -->\n"
        "\t<bool name=\"yesWord\" value=\"yes\" />\n"
        "\t<bool name=\"one\" value=\"1\" />\n"
        "\t<vec3 name=\"short\" value=\"1 2\" />\n"
        "\t<vec3 name=\"long\" value=\"1 2 3 4\" />\n"
        "\t<float name=\"noValue\" />\n"
        "\t<int name=\"captureFrameRate\" value=\"60\" />\n"))));
    int32_t rate = 0;
    EXPECT_TRUE(store.Get("captureFrameRate", rate));
    EXPECT_EQ(rate, 60);  // the later element wins
    float asFloat;
    EXPECT_FALSE(store.Get("captureFrameRate", asFloat));  // each type has its own map
    int32_t ignored;
    EXPECT_FALSE(store.Get("ignored", ignored));
    bool flag = true;
    EXPECT_FALSE(store.Get("yesWord", flag));  // reported and refused
    EXPECT_TRUE(log.Contains("Wrong string value for Bool variable. Got yes"));
    EXPECT_TRUE(store.Get("one", flag));
    EXPECT_TRUE(flag);
    glm::vec3 v(9.0f);
    EXPECT_FALSE(store.Get("short", v));
    EXPECT_TRUE(log.Contains("Configuration variable \"short\" (vec3) not loaded.")) << log.Text();
    EXPECT_TRUE(store.Get("long", v));
    EXPECT_EQ(v, glm::vec3(1, 2, 3));
    // Starts at 5, so the zero below shows that the variable was loaded and not just left alone.
    float noValue = 5;
    EXPECT_TRUE(store.Get("noValue", noValue));
    EXPECT_EQ(noValue, 0.0f);

    // The same file again changes nothing; another file adds and overwrites.
    const std::string before = store.SaveToString();
    ASSERT_TRUE(store.LoadFromFile(Text(Document("\t<int name=\"captureFrameRate\" value=\"60\" />\n"))));
    EXPECT_EQ(store.SaveToString(), before);
    ASSERT_TRUE(store.LoadFromFile(Text(Document("\t<int name=\"other\" value=\"2\" />\n"))));
    EXPECT_TRUE(store.Get("other", rate));
    EXPECT_TRUE(store.Get("captureFrameRate", rate));

    // One variable by name, whatever its type word.
    VariableConfigurations one;
    EXPECT_TRUE(one.LoadOneFromFile(Text(Document("\t<int name=\"a\" value=\"1\" />\n\t<string name=\"b\" value=\"x\" />\n")), "b"));
    std::string b;
    EXPECT_TRUE(one.Get("b", b));
    EXPECT_FALSE(one.Get("a", rate));
    // An empty root is a valid document, so false here means that the name was not found.
    EXPECT_FALSE(one.LoadOneFromFile(Text(Document("")), "b"));
}

TEST(VariableConfigurationsTest, BadDocumentsAreRefusedWithALogLine) {
    struct Case {
        const char* what;
        std::string text;
        const char* log;
    };
    // The binary case gives its length of 12 explicitly, because it begins with a zero byte and
    // would otherwise become an empty string.
    const Case cases[] = {
        {"malformed", "<config><int name=\"a\" value=\"1\"></config>", "not well-formed XML"},
        {"truncated", "<?xml version=\"1.0\"?>\n<config>\n\t<int name=\"a\" val", "not well-formed XML"},
        {"binary", std::string("\x00\x01\xFF\xFE garbage", 12), "not well-formed XML"},
        {"wrong root", "<settings><int name=\"a\" value=\"1\" /></settings>", "no \"config\" root element"},
        {"empty", "", "not well-formed XML"},
    };
    for (const auto& c : cases) {
        VariableConfigurations store;
        // The store holds 5 beforehand, and two of the refused documents carry a complete element
        // with 1 for the same name, so a partly applied load would show.
        store.Set<int32_t>("a", 5);
        QvTest::LogRecorder log;
        EXPECT_FALSE(store.LoadFromFile(Text(c.text))) << c.what;
        EXPECT_TRUE(log.Contains(c.log)) << c.what << ": " << log.Text();
        int32_t a = 0;
        EXPECT_TRUE(store.Get("a", a));
        EXPECT_EQ(a, 5) << c.what;
    }
    VariableConfigurations store;
    // A handle without a file has to be refused by both directions with false.
    EXPECT_FALSE(store.LoadFromFile(KZ::FileHandle()));
    EXPECT_FALSE(store.SaveToFile(KZ::FileHandle()));
}

TEST(VariableConfigurationsTest, EveryTypeRoundTripsThroughAFile) {
    VariableConfigurations store;
    glm::mat3 m3(0.0f);
    glm::mat4 m4(0.0f);
    // The first index is the column. The nine values run from -1 to 1 in steps of 0.25 and are
    // distinct, so a swapped pair or a transposed matrix would be noticed.
    for (int i = 0; i < 9; ++i) m3[i / 3][i % 3] = 0.25f * static_cast<float>(i) - 1.0f;
    for (int i = 0; i < 16; ++i) m4[i / 4][i % 4] = 1.5f * static_cast<float>(i) - 7.0f;
    store.Set("b", true);
    store.Set<int32_t>("i", -123456);
    store.Set("f", -2.125f);
    store.Set("v2", glm::vec2(1.5f, -2.5f));
    store.Set("v3", glm::vec3(0.125f, 2.0f, -3.0f));
    store.Set("v4", glm::vec4(1, 2, 3, 4));
    store.Set("q", glm::quat(0.5f, -0.5f, 0.25f, 0.75f));
    store.Set("m3", m3);
    store.Set("m4", m4);
    // The quotes must be escaped within an attribute, and the last letter takes two bytes in
    // UTF-8, which must come back unchanged.
    store.Set<std::string>("s", "text with \"quotes\" and \xC3\xA9");

    auto target = std::make_shared<KZ::MemoryFileAppenable>();
    KZ::FileHandle file(target, "round.xml");
    ASSERT_TRUE(store.SaveToFile(file));
    VariableConfigurations back;
    ASSERT_TRUE(back.LoadFromFile(file));  // loading reads from the start
    // Equal text alone would not reveal a value that was already lost when it was first written,
    // so the typed checks below compare with the original values.
    EXPECT_EQ(back.SaveToString(), store.SaveToString());

    bool b = false;
    int32_t i = 0;
    float f = 0;
    glm::vec2 v2;
    glm::vec3 v3;
    glm::vec4 v4;
    glm::quat q;
    glm::mat3 rm3;
    glm::mat4 rm4;
    std::string s;
    ASSERT_TRUE(back.Get("b", b) && back.Get("i", i) && back.Get("f", f) && back.Get("v2", v2) && back.Get("v3", v3) &&
                back.Get("v4", v4) && back.Get("q", q) && back.Get("m3", rm3) && back.Get("m4", rm4) && back.Get("s", s));
    EXPECT_TRUE(b);
    EXPECT_EQ(i, -123456);
    EXPECT_EQ(f, -2.125f);
    EXPECT_EQ(v2, glm::vec2(1.5f, -2.5f));
    EXPECT_EQ(v3, glm::vec3(0.125f, 2.0f, -3.0f));
    EXPECT_EQ(v4, glm::vec4(1, 2, 3, 4));
    EXPECT_EQ(q, glm::quat(0.5f, -0.5f, 0.25f, 0.75f));
    EXPECT_EQ(rm3, m3);
    EXPECT_EQ(rm4, m4);
    EXPECT_EQ(s, "text with \"quotes\" and \xC3\xA9");
}
