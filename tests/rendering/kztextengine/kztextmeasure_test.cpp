#include "rendering/kztextengine/kztextmeasure.h"

#include <gtest/gtest.h>

#include "rendering/kztextengine/kztextlinelimit.h"
#include "support/testsupport.h"

namespace {

KZ::GlyphInfo MeasuredGlyph(int32_t code, float advance) {
    KZ::GlyphInfo info;
    info.code = code;
    info.advance = advance;
    info.lineHeight = 20.0f;
    info.ascender = 15.0f;
    info.descender = -5.0f;
    return info;
}

TEST(MeasureElements, WidthIsTruncatedPlusFourAndAlwaysOdd) {
    struct Case {
        std::vector<float> advances;
        int32_t width;
    };
    const Case cases[] = {{{20.0f, 20.0f}, 45}, {{20.0f, 21.0f}, 45}, {{20.5f, 20.9f}, 45}, {{}, 5}, {{3.0f}, 7}};
    for (const Case& c : cases) {
        std::vector<KZ::GlyphInfo> elements;
        for (float advance : c.advances) elements.push_back(MeasuredGlyph('a', advance));
        EXPECT_EQ(KZ::MeasureElements(elements).width, c.width);
    }
}

TEST(MeasureElements, HeightCountsBrokenLinesPlusTheTallestExtent) {
    KZ::GlyphInfo lineBreak;
    lineBreak.code = 10;
    const std::vector<KZ::GlyphInfo> oneLine = {MeasuredGlyph('a', 10.0f), MeasuredGlyph('b', 10.0f)};
    KZ::TextSize size = KZ::MeasureElements(oneLine);
    EXPECT_EQ(size.height, 20);
    EXPECT_FLOAT_EQ(size.extent, 20.0f);
    // "abc<n>d": the longest line decides the width; one broken line adds its height.
    const std::vector<KZ::GlyphInfo> twoLines = {MeasuredGlyph('a', 10.0f), MeasuredGlyph('b', 10.0f), MeasuredGlyph('c', 10.0f), lineBreak,
                                                 MeasuredGlyph('d', 10.0f)};
    size = KZ::MeasureElements(twoLines);
    EXPECT_EQ(size.width, 35);
    EXPECT_EQ(size.height, 40);
    // A glyph of a taller face on the second line: the ascent (first baseline below the top)
    // is the tallest ascender, not the first glyph's.
    std::vector<KZ::GlyphInfo> mixed = twoLines;
    mixed.back().ascender = 22.0f;
    EXPECT_FLOAT_EQ(KZ::MeasureElements(mixed).ascent, 22.0f);
    EXPECT_FLOAT_EQ(size.ascent, 15.0f);
}

TEST(StripTags, RemovesTagsAsThePatternMatchesThem) {
    EXPECT_EQ(KZ::StripTags("<b>one</b> two"), "one two");
    EXPECT_EQ(KZ::StripTags("<c#60c060ff>x</c>"), "x");
    EXPECT_EQ(KZ::StripTags("a<-b"), "a-b");
    EXPECT_EQ(KZ::StripTags("a<open"), "a");
    EXPECT_EQ(KZ::StripTags("x<n>>>y"), "xy");
}

// Ten pixels per character (a UTF-8 sequence counts once), padded as MeasureText pads.
int32_t Measure(const std::string& text) {
    int32_t characters = 0;
    for (char c : text) characters += (static_cast<uint8_t>(c) & 0xC0) != 0x80 ? 1 : 0;
    return KZ::PaddedWidth(static_cast<float>(characters * 10));
}

TEST(WordWrap, Table) {
    struct Case {
        const char* text;
        int32_t maxWidth;
        const char* wrapped;
    };
    const Case cases[] = {
        {"one two three", 80, "one two<n>three "},
        {"one two three", 500, "one two three "},
        {"one   two\nthree", 80, "one two<n>three "},
        {"<b>one</b> two", 80, "<b>one</b> two "},
        {"abcdefghij", 45, "abc-<n>def-<n>ghij "},
        {"one\r\ntwo", 500, "one\r <n>\n<n>two "},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 35, "\xc3\xa9\xc3\xa9-<n>\xc3\xa9\xc3\xa9\xc3\xa9 "},
        {"", 80, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KZ::WordWrap(c.text, c.maxWidth, Measure), c.wrapped);
    }
}

// Texts that make every measure long: a word far wider than a line, and words whose glyphs
// measure nothing (tags only). The bytes measured stay a small multiple of the text, and no
// line grows past its byte limit.
TEST(WordWrap, LongWordsAndTextsThatMeasureNothingWrapInLinearWork) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"one long word", std::string(100000, 'x')},
        {"tags only", [] {
             std::string text;
             for (int i = 0; i < 5000; ++i) text += "<b> ";
             return text;
         }()},
        {"stray continuation bytes", std::string(5000, '\x80')},
    };
    for (const auto& c : cases) {
        size_t measured = 0;
        // Ten pixels per visible character; spaces measure nothing.
        auto measure = [&measured](const std::string& text) {
            measured += text.size();
            int32_t visible = 0;
            for (char ch : text) visible += ch != ' ' && (static_cast<uint8_t>(ch) & 0xC0) != 0x80 ? 1 : 0;
            return KZ::PaddedWidth(static_cast<float>(visible * 10));
        };
        const std::string wrapped = KZ::WordWrap(c.text, 580, measure);
        EXPECT_FALSE(wrapped.empty()) << c.name;
        EXPECT_LE(measured, 64 * c.text.size()) << c.name;
        size_t start = 0;
        while (start <= wrapped.size()) {
            const size_t end = std::min(wrapped.find("<n>", start), wrapped.size());
            EXPECT_LE(end - start, KZ::k_maxLineBytes + 1) << c.name;
            start = end + 3;
        }
    }
}

TEST(WordWrap, TooNarrowForOneCharacterAndHyphenIsAnError) {
    QvTest::LogRecorder log;
    EXPECT_EQ(KZ::WordWrap("word", 20, Measure), "");
    EXPECT_TRUE(log.Contains("TextEngine::GetWordWrappedString failed: maxWidth must accomodate at least 2 characters."));
}

}  // namespace
