// The "Logs" filter against Dear ImGui's own text filter, line by line and over whole texts.
#include "debugprofiler/logfilter.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The ImGuiTextFilter constructor copies the filter text and parses it at once, so no separate
// Build call is needed before PassFilter.
bool ImGuiPasses(const std::string& filter, const std::string& line) {
    ImGuiTextFilter reference(filter.c_str());
    return reference.PassFilter(line.data(), line.data() + line.size());
}

TEST(LogFilterTest, DecidesLinesAsImGuisFilterDoes) {
    struct Case {
        const char* filter;
        const char* line;
        bool passes;
    };
    const Case cases[] = {
        {"", "I: anything", true},
        {"E:", "E: disk full", true},
        {"E:", "I: E is a letter", false},
        {"e:", "E: case does not matter", true},
        {"  E:  ", "E: blanks around a term are trimmed", true},
        {"-E:", "I: excluded only when found", true},
        {"-E:", "E: excluded", false},
        {"E:,W:", "W: either term", true},
        {"-disk,E:", "E: disk full", false},    // the first term found decides
        {"E:,-disk", "E: disk full", true},
        {",", "every term empty: all pass", true},
        {"-", "a lone minus excludes nothing", true},
        {"-a,-b", "c only", true},
        {"x,-a", "nothing here", false},       // an including term, not found
    };
    // One filter object serves all the cases, so Set has to replace the earlier terms completely.
    // A "-E:" left over from one case would reject the "E: disk full" line of a later one.
    LogFilter filter;
    for (const Case& c : cases) {
        filter.Set(c.filter);
        const std::string line = c.line;
        EXPECT_EQ(filter.Passes(line.data(), line.data() + line.size()), c.passes) << c.filter << " | " << c.line;
        EXPECT_EQ(ImGuiPasses(c.filter, line), c.passes) << "the reference: " << c.filter << " | " << c.line;
    }
}

TEST(LogFilterTest, WholeTextPassMatchesImGuiOnRandomLogs) {
    // The fixed seed gives the same log on every run. The standard fixes the output of mt19937,
    // and plain remainders avoid the distributions, whose results differ between libraries.
    std::mt19937 random(7);
    const char* const words[] = {"E:", "W:", "I:", "GL:", "disk", "Disk", "full", "frame", "ok", "-", " ", "e:"};
    const char* const filters[] = {"E:", "e:,W:", "-I:", "disk,-full", "-disk,full", "fra", "  ok ,  ", "x", ","};
    std::string text;
    // Offsets of the newlines, each one past the last character of its line. The text "ok\nE:"
    // gives {2}: an unterminated last line has no entry.
    std::vector<int32_t> ends;
    std::vector<std::string> lines;
    for (int i = 0; i < 2000; ++i) {
        std::string line;
        const int count = static_cast<int>(random() % 5);
        for (int w = 0; w < count; ++w) line += words[random() % (sizeof(words) / sizeof(words[0]))];
        lines.push_back(line);
        text += line;
        if (i + 1 < 2000 || random() % 2) {
            ends.push_back(static_cast<int32_t>(text.size()));
            text += '\n';
        }
    }
    // If the last line also got its newline, there are 2000 ends for 2000 lines, and the text
    // behind that newline counts as one more, empty line. Filters such as "-I:" pass it, so the
    // expected list needs it too.
    if (ends.size() == lines.size()) lines.emplace_back();
    LogFilter filter;
    std::vector<std::pair<uint32_t, uint32_t>> passing;
    for (const char* f : filters) {
        filter.Set(f);
        // The vector is not cleared between filters, so Filter must replace what the previous
        // round left in it.
        filter.Filter(text.data(), text.size(), ends, passing);
        std::vector<std::string> expected, got;
        for (const std::string& line : lines)
            if (ImGuiPasses(f, line)) expected.push_back(line);
        // Each pair is a half-open range of offsets, so the newline at e stays out of the compared
        // text.
        for (const auto& [b, e] : passing) got.push_back(text.substr(b, e - b));
        EXPECT_EQ(got, expected) << "filter " << f;
    }
}

}  // namespace
