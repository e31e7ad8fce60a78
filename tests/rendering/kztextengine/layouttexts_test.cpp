// Every fixed text of the shipped menu layouts draws something: the text engine takes a "<" as
// the start of a tag, so a label that is only "<" (a stepper's "previous" button) drew nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "faketextsource.h"
#include "rendering/kztextengine/kztextpipeline.h"

namespace {

// The XML entities the layouts use, and numeric characters as UTF-8.
std::string Unescape(const std::string& text) {
    // Copies plain characters and replaces each entity by its character. An entity name that is
    // not in the chain below adds nothing to the result.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const size_t end = text.find(';', i);
        const std::string entity = text.substr(i + 1, end - i - 1);
        // Moves to the semicolon; the loop's own increment then steps past it.
        i = end;
        if (entity == "lt") out += '<';
        else if (entity == "gt") out += '>';
        else if (entity == "amp") out += '&';
        else if (entity == "quot") out += '"';
        else if (entity == "apos") out += '\'';
        else if (!entity.empty() && entity[0] == '#') {
            // An x after the # selects base 16, so #x3C and #60 both give 60, the less-than sign.
            const unsigned long code = entity[1] == 'x' ? std::stoul(entity.substr(2), nullptr, 16) : std::stoul(entity.substr(1));
            if (code < 0x80) {
                out += char(code);
            } else if (code < 0x800) {
                out += char(0xC0 | (code >> 6));
                out += char(0x80 | (code & 0x3F));
            } else {
                // Three-byte form, 4 + 6 + 6 bits: 0x25C0 becomes E2 97 80.
                out += char(0xE0 | (code >> 12));
                out += char(0x80 | ((code >> 6) & 0x3F));
                out += char(0x80 | (code & 0x3F));
            }
        }
    }
    return out;
}

}  // namespace

TEST(LayoutTexts, EveryFixedLabelOfTheShippedLayoutsDrawsAGlyph) {
    const std::filesystem::path resources = std::filesystem::path(QV_SOURCE_DIR) / "resources";
    // The class attribute has to come before the text, and excluding > keeps the match inside one
    // element. An empty text is not matched, since at least one character is required. The
    // backslash before the last quote is needed: a bracket directly followed by a quote would end
    // the raw string there.
    const std::regex label(R"(class="Label"[^>]*?\stext="([^"]+)\")");
    QvTest::FakeTextSource source;
    KZ::FontRunSplitter splitter{source};
    KZ::TextPipeline pipeline{splitter, source, 8};
    const int32_t white[4] = {255, 255, 255, 255};
    int checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(resources)) {
        if (entry.path().extension() != ".xml") continue;
        std::ifstream in(entry.path());
        // The file is read whole, because an element's attributes may be spread over several
        // lines.
        std::stringstream text;
        text << in.rdbuf();
        const std::string layout = text.str();
        for (std::sregex_iterator it(layout.begin(), layout.end(), label), end; it != end; ++it) {
            // The label must be unescaped first: an escaped less-than sign would otherwise reach
            // the pipeline as plain letters and hide the very case tested here.
            const std::string shown = Unescape((*it)[1].str());
            const auto& elements = pipeline.Process(shown, white, 0, 72, 72, false, false, false);
            EXPECT_FALSE(elements.empty()) << entry.path().filename().string() << ": the label \"" << shown
                                           << "\" draws nothing";
            ++checked;
        }
    }
    // Without this check a wrong directory or a pattern that matches nothing would let the test
    // pass.
    EXPECT_GT(checked, 0) << "no label text found under " << resources;
}
