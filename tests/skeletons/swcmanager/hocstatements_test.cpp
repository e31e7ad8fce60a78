/*
 * Holds the hand-written matchers of HOCStatements to the results of std::regex_search.
 * ExpectSameAsSearch runs one line through the four matchers and the four forms, with both sides
 * brought to a list of captured strings, where an empty list means no match. One test feeds it
 * chosen lines, the other random ones.
 */
#include "skeletons/swcmanager/hocstatements.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

// The forms the reader once searched for with regular expressions: the hand matchers must
// find the same statements and capture the same text.
struct Forms {
    // The dot stands for any character but a line end, so "xyappend" captures "x" while
    // "soma\rappend" does not match.
    std::regex append{"([a-zA-Z]+).append"};
    std::regex connect{R"(connect\ssections\[[0-9]+\]\(([0-9.]+)\),\ssections\[([0-9]+)\]\(([0-9.]+)\))"};
    std::regex name{R"(sections\[([0-9]+)\]\s)"};
    // Takes runs of digits, dots and minus signs, so "-" or "1.2.3" is captured too; a match does
    // not prove that the text is a number. In "pt3dadd(1,2, 3, 4) 5, 6, 7, 8, 9" the missing space
    // after the first comma moves the match on to 5, 6, 7, 8.
    std::regex point{R"(([\-0-9.]+),\s([\-0-9.]+),\s([\-0-9.]+),\s([\-0-9.]+))"};
};

std::vector<std::string> Captures(const std::string& line, const std::regex& form) {
    std::smatch match;
    if (!std::regex_search(line, match, form)) return {};
    std::vector<std::string> captures;
    // Starts at 1 because match[0] is the whole match, not a capture.
    for (size_t i = 1; i < match.size(); ++i) captures.push_back(match[i].str());
    return captures;
}

std::vector<std::string> Strings(const std::optional<std::string_view>& found) {
    return found ? std::vector<std::string>{std::string(*found)} : std::vector<std::string>{};
}

void ExpectSameAsSearch(const Forms& forms, const std::string& line) {
    SCOPED_TRACE("line \"" + line + "\"");
    EXPECT_EQ(Strings(HOCStatements::FindAppend(line)), Captures(line, forms.append));
    std::vector<std::string> connection;
    if (const auto found = HOCStatements::FindConnect(line))
        connection = {std::string(found->childEnd), std::string(found->parent), std::string(found->position)};
    EXPECT_EQ(connection, Captures(line, forms.connect));
    EXPECT_EQ(Strings(HOCStatements::FindName(line)), Captures(line, forms.name));
    std::vector<std::string> point;
    if (const auto values = HOCStatements::FindPoint(line))
        for (std::string_view value : *values) point.emplace_back(value);
    EXPECT_EQ(point, Captures(line, forms.point));
}

TEST(HOCStatements, WrittenAndOddLinesMatchLikeASearch) {
    const Forms forms;
    const std::vector<std::string> lines = {
        "dendrite.append()\r",
        "  axon.append() // soma.append()",
        "xyappend",
        "x.appen",
        ".append",
        "soma\rappend",
        "apical_dendrite.append()",
        "connect sections[1](0), sections[0](1)\r",
        "connect sections[1](0), sections[0](0.5)",
        "connect sections[1](1), sections[0](.25)",
        "connect sections[12](0),\tsections[345](1) trailing",
        "connect  sections[1](0), sections[0](1)",
        "connect sections[](0), sections[0](1)",
        "connect sections[1](0), sections[0](1 connect sections[2](0), sections[7](1)",
        "sections[0] {\r",
        "sections[0]{",
        "sections[] sections[42]\t{",
        "sections[99999999999999999999] {",
        "\tpt3dadd(4, 0, 0, 1) // SWC ID = 4\r",
        "\tpt3dadd(-1.5, 2.25, -0.125, 3) // SWC ID = 7\r",
        "\tpt3dadd(-, 1, 2, 3)",
        "\tpt3dadd(1,2, 3, 4) 5, 6, 7, 8, 9",
        "pt3d 1.2.3, --, ..., 4-4",
        "1, 2, 3",
        "",
        "}",
    };
    for (const std::string& line : lines) ExpectSameAsSearch(forms, line);
}

TEST(HOCStatements, RandomLinesOfTheFormsPiecesMatchLikeASearch) {
    // Lines built from the forms' own pieces, so that near misses of every kind occur.
    const Forms forms;
    const std::vector<std::string> pieces = {"connect", " ", "\t", "sections[", "]", "(", ")", ",", ", ", "0", "17", "-", ".",
                                             "1.5", "append", ".append", "soma", "x", "\r", "{", "pt3dadd("};
    // The seed is fixed and the engine's sequence is set by the standard; taking remainders
    // instead of a library distribution keeps the lines the same on every platform.
    std::mt19937 random(20240611);
    for (int i = 0; i < 3000; ++i) {
        std::string line;
        // From 0 to 13 pieces, so the empty line occurs as well.
        const int count = int(random() % 14);
        for (int k = 0; k < count; ++k) line += pieces[random() % pieces.size()];
        ExpectSameAsSearch(forms, line);
        // EXPECT does not end the test, so the loop stops itself after the first line that
        // differs.
        if (HasFailure()) break;
    }
}

}  // namespace
