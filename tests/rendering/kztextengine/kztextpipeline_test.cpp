/*
 * Feeds marked-up strings through a font run splitter and a text pipeline that share one fake text
 * source, and compares the resulting glyph elements with expected tokens. Describe turns elements
 * into those tokens, so a table row can state character, style and colour in one line. The caching
 * tests read the pipeline's count of layouts made and its cache size instead of the elements.
 * Fixtures are built per test, or per table row, so counters and cached layouts start fresh. A log
 * recorder has to exist before the text is processed, or its messages are missed.
 */
#include "rendering/kztextengine/kztextpipeline.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "faketextsource.h"
#include "support/testsupport.h"

namespace {

// The colour that Run passes in, so text outside a colour tag shows up as ffffffff in the tables.
const int32_t k_white[4] = {255, 255, 255, 255};

// One token per element: the character ("|" for a line-break tag, "\n" shown as "LF"),
// the variant (r, b, i, bi) and the colour as eight hex digits.
std::string Describe(const std::vector<KZ::GlyphInfo>& elements) {
    std::string out;
    for (const KZ::GlyphInfo& element : elements) {
        if (!out.empty()) out += ' ';
        // A line-break tag and a newline character both carry code 10. The zero advance marks the
        // tag; a newline from the text has a non-zero advance and is printed as LF with style and
        // colour.
        if (element.code == 10 && element.advance == 0.0f) {
            out += '|';
            continue;
        }
        if (element.code == 10) {
            out += "LF";
        } else if (element.code < 128) {
            // A tab also takes this path and is copied as a raw tab character, which is why the
            // tab row expects one in front of its style.
            out += static_cast<char>(element.code);
        } else {
            char hex[16];
            std::snprintf(hex, sizeof(hex), "U+%04X", element.code);
            out += hex;
        }
        // The style is read back from the advance, the one place where it shows in an element: 12
        // is bold, 9 italic, 13 both, and any other value reads as regular. These whole numbers
        // are exact as floats, so comparing with == works.
        const char* variant = element.advance == 12.0f ? "b" : element.advance == 9.0f ? "i"
                              : element.advance == 13.0f                             ? "bi"
                                                                                      : "r";
        char colour[16];
        std::snprintf(colour, sizeof(colour), "%02x%02x%02x%02x", element.colour[0], element.colour[1],
                      element.colour[2], element.colour[3]);
        out += std::string("/") + variant + "/" + colour;
    }
    return out;
}

// The members depend on their order: the source is constructed before the splitter and the
// pipeline that take it, and is destroyed after them. Tests change the source later and expect the
// pipeline to see it.
struct Fixture {
    QvTest::FakeTextSource source;
    KZ::FontRunSplitter splitter{source};
    KZ::TextPipeline pipeline{splitter, source, 8};

    // The arguments besides the text are fixed, so two runs of the same text make the same request
    // and the second can be answered from the cache.
    std::string Run(const std::string& text) {
        return Describe(pipeline.Process(text, k_white, 0, 72, 72, false, false, false));
    }
};

struct MarkupCase {
    const char* text;
    const char* elements;
    const char* log;  // a text the log must hold, or "" for a quiet log
};

TEST(TextPipeline, MarkupTable) {
    // Markup that cannot be continued ends the text with a quiet log: after an unknown tag q or a
    // stray closing c just the leading a is left, and a closing b at the very start yields
    // nothing. Nested styles add up and come off one by one, so x inside b and i is bi and the y
    // after the inner closing tag is b again.
    const MarkupCase cases[] = {
        {"ab", "a/r/ffffffff b/r/ffffffff", ""},
        {"<b>x</b>y", "x/b/ffffffff y/r/ffffffff", ""},
        {"<i>x</i>", "x/i/ffffffff", ""},
        {"<b><i>x</i>y</b>", "x/bi/ffffffff y/b/ffffffff", ""},
        {"<c#60c060ff>T</c>u", "T/r/60c060ff u/r/ffffffff", ""},
        {"<c#0A0b0C0d>T</c>", "T/r/0a0b0c0d", ""},
        {"a<n>b", "a/r/ffffffff | b/r/ffffffff", ""},
        {"a\nb", "a/r/ffffffff LF/r/ffffffff b/r/ffffffff", ""},
        {"a\tb", "a/r/ffffffff \t/r/ffffffff b/r/ffffffff", ""},
        // Key-frame read-out: bold coloured captions, values in the call's colour, two lines.
        {"<b><c#60c060ff>Ti</c></b>1\n<b><c#6060c0ff>F</c></b>7",
         "T/b/60c060ff i/b/60c060ff 1/r/ffffffff LF/r/ffffffff F/b/6060c0ff 7/r/ffffffff", ""},
        // Six digits: ">" and the next character become the alpha pair (alpha 0).
        {"<c#60c060>xy</c>z", "y/r/60c06000 z/r/ffffffff", "Expected >, recieved y"},
        // Bold closed by the italic closing text.
        {"<b>x</i>", "x/b/ffffffff i/r/ffffffff >/r/ffffffff", "Expected </b>, recieved i"},
        // Unclosed: the text is drawn in the tag's style, the missing closing text logged.
        {"<b>abc", "a/b/ffffffff b/b/ffffffff c/b/ffffffff", "Expected </b>, recieved"},
        {"<n", "|", "Expected >, recieved"},
        {"</b>abc", "", ""},
        {"a<q>b", "a/r/ffffffff", ""},
        {"a</c>b", "a/r/ffffffff", ""},
        {"", "", ""},
        // Damaged UTF-8 is replaced, one U+FFFD per bad byte.
        {"a\xff" "b", "a/r/ffffffff U+FFFD/r/ffffffff b/r/ffffffff", "invalid UTF-8"},
        {"a\xe2\x82", "a/r/ffffffff U+FFFD/r/ffffffff U+FFFD/r/ffffffff", "invalid UTF-8"},
        {"\xed\xa0\x80", "U+FFFD/r/ffffffff U+FFFD/r/ffffffff U+FFFD/r/ffffffff", "invalid UTF-8"},
        {"\xc0\xaf", "U+FFFD/r/ffffffff U+FFFD/r/ffffffff", "invalid UTF-8"},
        {"\xf4\x90\x80\x80", "U+FFFD/r/ffffffff U+FFFD/r/ffffffff U+FFFD/r/ffffffff U+FFFD/r/ffffffff",
         "invalid UTF-8"},
        {"\xe2\x82\xac\xf0\x9f\x98\x80", "U+20AC/r/ffffffff U+1F600/r/ffffffff", ""},
    };
    for (const MarkupCase& c : cases) {
        SCOPED_TRACE(c.text);
        // A new pipeline for each row keeps one row's cached layouts from influencing the next.
        Fixture fixture;
        QvTest::LogRecorder log;
        EXPECT_EQ(fixture.Run(c.text), c.elements);
        // An empty log column is a demand of its own: the recorded text must then be exactly
        // empty.
        if (*c.log) {
            EXPECT_TRUE(log.Contains(c.log)) << log.Text();
        } else {
            EXPECT_EQ(log.Text(), "");
        }
    }
}

TEST(TextPipeline, InvalidUtf8IsLoggedOnceAndNeverThrows) {
    Fixture fixture;
    QvTest::LogRecorder log;
    EXPECT_NO_THROW(fixture.Run("bad \xff\xfe text"));
    const std::string first = log.Text();
    EXPECT_NE(first.find("2 bytes of invalid UTF-8"), std::string::npos) << first;
    EXPECT_NO_THROW(fixture.Run("bad \xff\xfe text"));
    // Comparing the whole log shows that the second run of the same damaged text added no message
    // at all.
    EXPECT_EQ(log.Text(), first);
}

TEST(TextPipeline, CachedLayoutIsNotLaidOutAgain) {
    Fixture fixture;
    fixture.Run("<b>same</b>");
    // Taken after the first run, so a single further look-up in the source during the repeat makes
    // the comparison below fail.
    const int lookUps = fixture.source.lookUps;
    fixture.Run("<b>same</b>");
    EXPECT_EQ(fixture.pipeline.GetLayoutCount(), 1u);
    EXPECT_EQ(fixture.source.lookUps, lookUps);
    const int32_t red[4] = {255, 0, 0, 255};
    fixture.pipeline.Process("<b>same</b>", red, 0, 72, 72, false, false, false);
    // The colour belongs to the cache key: the same text in red is laid out anew although its
    // glyphs are the same.
    EXPECT_EQ(fixture.pipeline.GetLayoutCount(), 2u);
    // Another width key is another layout.
    fixture.pipeline.Process("<b>same</b>", red, 0, 144, 72, false, false, false);
    EXPECT_EQ(fixture.pipeline.GetLayoutCount(), 3u);
}

TEST(TextPipeline, LayoutCacheIsBoundedLeastRecentlyUsed) {
    Fixture fixture;  // capacity 8
    fixture.Run("keep");
    for (int k = 0; k < 50; ++k) {
        fixture.Run("timer " + std::to_string(k));
        fixture.Run("keep");  // used every time: never the least recently used
    }
    // 51 different texts went through a cache of 8. What stays is "keep" and the last seven
    // timers, 43 to 49.
    EXPECT_EQ(fixture.pipeline.GetCacheSize(), 8u);
    const uint64_t layouts = fixture.pipeline.GetLayoutCount();
    fixture.Run("keep");
    EXPECT_EQ(fixture.pipeline.GetLayoutCount(), layouts);
    fixture.Run("timer 0");  // long evicted
    EXPECT_EQ(fixture.pipeline.GetLayoutCount(), layouts + 1);
}

TEST(TextPipeline, AtlasResetDropsCachedLayouts) {
    Fixture fixture;
    fixture.Run("abc");
    // Elements carry atlas positions, so a layout from an older atlas generation could point at
    // texels that now hold another glyph. Changing the generation therefore has to force a second
    // layout.
    fixture.source.generation = 1;
    fixture.Run("abc");
    EXPECT_EQ(fixture.pipeline.GetLayoutCount(), 2u);
}

TEST(TextPipeline, DeepNestingEndsTheLayoutInsteadOfTheStack) {
    Fixture fixture;
    std::string text;
    for (int k = 0; k < 100000; ++k) text += "<b>";
    text += "x";
    QvTest::LogRecorder log;
    // The whole layout is given up at the depth limit; not even the x is returned.
    EXPECT_EQ(fixture.Run(text), "");
    EXPECT_TRUE(log.Contains("nested deeper"));
}

TEST(FontRunSplitter, SplitsWhereTheFaceChanges) {
    // Code points above 0x100 come from another family in this source.
    struct Source : QvTest::FakeTextSource {
        int32_t FindFace(uint32_t codePoint, bool, bool, uint32_t& glyphIndex) override {
            // Keeps the low byte as the glyph index, so 0x20AC becomes 0xAC, which the last check
            // relies on.
            glyphIndex = codePoint & 0xFF;
            return codePoint > 0x100 ? 4 : 0;
        }
    } source;
    KZ::FontRunSplitter splitter(source);
    // The range 0 to 5 leaves out the final 0. The five code points form three runs: a b, the two
    // 0x20AC, then c back in the first face.
    const std::vector<uint32_t> codePoints = {'a', 'b', 0x20AC, 0x20AC, 'c', 0};
    const auto& shaped = splitter.Split(codePoints, 0, 5, false, false);
    ASSERT_EQ(shaped.size(), 5u);
    const int32_t arguments[5] = {0, 0, 4, 4, 0};
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(shaped[k].fontArgument, arguments[k]);
        EXPECT_EQ(shaped[k].codePoint, static_cast<int32_t>(codePoints[k]));
    }
    EXPECT_EQ(shaped[2].glyphIndex, 0xAC);
}

}  // namespace
