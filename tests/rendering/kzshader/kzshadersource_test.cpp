/*
 * Checks the text handling behind shader building with plain strings and no GL calls. A define
 * list is parsed into entries, the entries become #define lines, these are inserted into a stage's
 * source, and a listing numbers the result so that its lines match the unmodified file. Most cases
 * are table rows of input and expected text.
 */
#include "rendering/kzshader/kzshadersource.h"

#include <gtest/gtest.h>

namespace {

using KZ::ShaderDefine;

// Flattens the entries to "name=value|" each, so one string comparison covers count, order, names
// and values; an entry without a value shows as "A=|".
std::string Describe(const std::vector<ShaderDefine>& defines) {
    std::string text;
    for (const auto& d : defines) text += d.name + "=" + d.value + "|";
    return text;
}

TEST(DefineListTest, ParsesEntriesAndStopsWhereTheListEnds) {
    // Blanks around names, values and separators are dropped. Text after a complete entry ends the
    // list without an error, so "A=1)junk;B" yields A alone and B is lost.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"A;B=2", "A=|B=2|"},
        {"  A ; B = 2 ;_c=x_9", "A=|B=2|_c=x_9|"},
        {"A B", "A=|"},             // a blank then another character ends the list
        {"A=1 2;B", "A=1|"},        // so does anything after a value
        {"A=;B", "A=|B=|"},         // an empty value
        {"A;", "A=|"},              // a final separator
        {"A=1)junk;B", "A=1|"},
        {"\tUSE_MASK\t=\t1", "USE_MASK=1|"},
    };
    for (const auto& c : cases) {
        // The stale entry shows that the parser replaces the vector's contents and does not append
        // to them.
        std::vector<ShaderDefine> defines{{"stale", ""}};
        EXPECT_TRUE(KZ::ParseDefineList(c.text, defines)) << c.text;
        EXPECT_EQ(Describe(defines), c.expected) << c.text;
    }
}

TEST(DefineListTest, MalformedListsAreRefusedAsAWhole) {
    // Refused are empty entries, missing names and names with a bad character. A digit is refused
    // even inside a name ("A1;B"), though a value may hold one ("x_9").
    for (const char* text : {";", "A;;B", ";A", "1A", "A1;B", "A;=2", "A;-B", "A; ;B", "=2"}) {
        std::vector<ShaderDefine> defines{{"stale", ""}};
        std::string error;
        EXPECT_FALSE(KZ::ParseDefineList(text, defines, &error)) << text;
        // Entries read before the error are dropped too: "A;=2" does not leave A behind.
        EXPECT_TRUE(defines.empty()) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(DefineBlockTest, OneLinePerEntryWithValueWhenGiven) {
    EXPECT_EQ(KZ::MakeDefineBlock({{"A", ""}, {"B", "2"}}), "#define A\n#define B 2\n");
    EXPECT_EQ(KZ::MakeDefineBlock({}), "");
}

TEST(StageSourceTest, DefinesGoAfterTheVersionLineAndBodyKeepsItsLineNumbers) {
    const std::vector<ShaderDefine> ab{{"A", ""}, {"B", "2"}};
    const struct {
        const char* name;
        std::string text;
        std::vector<ShaderDefine> defines;
        std::string expected;
    } cases[] = {
        {"no defines: unchanged", "#version 450\nvoid main(){}\n", {}, "#version 450\nvoid main(){}\n"},
        {"two defines", "#version 450\nvoid main(){}\n", ab,
         "#version 450\n#define A\n#define B 2\n#line 2\nvoid main(){}\n"},
        {"comments and profile stay in the header", "// head\n/* a\n b */\n\n#version 450 core\r\nvoid main(){}\n", ab,
         "// head\n/* a\n b */\n\n#version 450 core\r\n#define A\n#define B 2\n#line 6\nvoid main(){}\n"},
        {"no version directive", "void main(){}\n", ab, "#define A\n#define B 2\n#line 1\nvoid main(){}\n"},
        {"version line without a break", "#version 450", {{"A", ""}}, "#version 450\n#define A\n#line 2\n"},
        {"trailing comment on the version line", "# version 330 // old\nx\n", {{"A", ""}},
         "# version 330 // old\n#define A\n#line 2\nx\n"},
        {"version later in the file is no header", "int a;\n#version 450\n", {{"A", ""}},
         "#define A\n#line 1\nint a;\n#version 450\n"},
        {"version without a number", "#version core\nx\n", {{"A", ""}}, "#define A\n#line 1\n#version core\nx\n"},
        {"open comment", "/* never closed #version 450\n", {{"A", ""}},
         "#define A\n#line 1\n/* never closed #version 450\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(KZ::AssembleStageSource(c.text, c.defines), c.expected) << c.name;
}

TEST(ListingTest, NumbersStartAtOneOrAtMinusTheDefineCount) {
    EXPECT_EQ(KZ::MakeListing("#version 450\nvoid main(){}\n", 0), "  1:\t#version 450\n  2:\tvoid main(){}\n");
    const std::string source =
        KZ::AssembleStageSource("#version 450\nvoid main(){}\nlast", {{"A", ""}, {"B", "2"}});
    // Two defines insert three lines, counting the #line one, so numbering starts at 1 - 3 = -2
    // and "void main(){}" gets 2, its line in the unmodified file. The last line gains the break
    // it lacked.
    EXPECT_EQ(KZ::MakeListing(source, 2),
              " -2:\t#version 450\n -1:\t#define A\n  0:\t#define B 2\n  1:\t#line 2\n  2:\tvoid main(){}\n"
              "  3:\tlast\n");
}

}  // namespace
