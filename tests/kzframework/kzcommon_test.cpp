/*
 * Tests free helper functions: Base64 conversion, wildcard matching, integer powers and system
 * figures. Most of the work goes into the two wildcard matchers, which are checked with a table,
 * with patterns of thousands of stars under a time limit, and against a slow backtracking matcher
 * on random input. That last check also compares the text run captured by one chosen star.
 */
#include "kzframework/kzcommon.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <random>
#include <filesystem>

#include "support/expectassertion.h"
#include "support/testsupport.h"

TEST(Base64Test, EncodeAndDecodeTable) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"", ""},           {"f", "Zg=="},        {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xFF\xFE\x00", 3), "//4A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Encode(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()), c.text);
        EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
    }
}

// Decoding ends at a newline, a space or an early '=' and keeps what it has, so the "YmFy" after
// it is not added. A lone leftover character carries 6 bits, too few for a byte.
TEST(Base64Test, DecodeStopsAtFirstForeignCharacter) {
    EXPECT_EQ(Base64Decode("Zm9v\nYmFy"), "foo");
    EXPECT_EQ(Base64Decode("Zm9v YmFy"), "foo");
    EXPECT_EQ(Base64Decode("Zm9v=YmFy"), "foo");
    EXPECT_EQ(Base64Decode("Zm9vY"), "foo");  // a single leftover character gives nothing
}

TEST(WildcardTest, MatchTable) {
    struct Case {
        const char* text;
        const char* pattern;
        // Expected from WildCmp, where '*' takes a run of any characters, even an empty one, and
        // '?' takes exactly one.
        bool cmp;
        // Expected from WildDigit, where '*' takes digits only, possibly none, and '?' stands for
        // itself.
        bool digit;
    };
    const Case cases[] = {
        {"", "*", true, true},
        {"anything", "*", true, false},
        {"", "?", false, false},
        {"ab", "a*b", true, true},
        {"axxb", "a*b", true, false},
        {"axxbc", "a*b", false, false},
        {"img0042.tif", "img*.tif", true, true},
        {"img.tif", "img*.tif", true, true},
        {"imgA.tif", "img*.tif", true, false},
        {"img?.tif", "img?.tif", true, true},
        {"img1.tif", "img?.tif", true, false},
        {"ABC", "abc", false, false},
        {"scan_0001_c2.png", "scan_*_c*.png", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WildCmp(c.text, c.pattern), c.cmp) << c.text << " ~ " << c.pattern;
        EXPECT_EQ(WildDigit(c.text, c.pattern), c.digit) << c.text << " ~ " << c.pattern;
    }
}

TEST(WildcardTest, ManyStarsDoNotBlowUp) {
    // Plain backtracking would try a vast number of ways to split 200 characters among the stars
    // before it could report failure.
    const std::string text(200, 'a');
    EXPECT_FALSE(WildCmp(text.c_str(), "*a*a*a*a*a*a*a*a*a*a*a*a*b"));
    EXPECT_TRUE(WildCmp((text + "b").c_str(), "*a*a*a*a*a*a*a*a*a*a*a*a*b"));
}

// Thousands of stars against thousands of characters, with the failure found only at the
// last pattern character: rescanning the text at each star took tens of seconds here, and
// recursing once per star risked the stack.
TEST(WildcardTest, ThousandsOfStarsFinishQuickly) {
    const auto start = std::chrono::steady_clock::now();
    for (int stars : {2000, 8000}) {
        const std::string text(2000, '1');
        const std::string failing = std::string(stars, '*') + "b";
        const std::string matching = std::string(stars, '*') + "1";
        EXPECT_FALSE(WildCmp(text.c_str(), failing.c_str())) << stars;
        EXPECT_FALSE(WildDigit(text.c_str(), failing.c_str())) << stars;
        EXPECT_TRUE(WildCmp(text.c_str(), matching.c_str())) << stars;
        const char* first = nullptr;
        const char* last = nullptr;
        // Asks for the last star. Shortest runs come first, so the earlier stars stay empty, this
        // one takes 1999 characters and the closing '1' of the pattern takes the final one.
        ASSERT_TRUE(WildDigit(text.c_str(), matching.c_str(), stars - 1, first, last)) << stars;
        EXPECT_EQ(last - text.c_str(), 1999) << stars;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

namespace {
// The matching rules written as plain backtracking, shortest star run first: the engine's
// matcher must give the same answers and the same captured run.
bool ReferenceWild(const char* t, const char* p, bool digits, int index, int& star, const char*& first,
                   const char*& last) {
    if (!*p) return !*t;
    if (*p == '*') {
        const int number = star++;
        // Tries the empty run first and then one character more each time, so the first match
        // found has the shortest runs.
        for (const char* u = t;; ++u) {
            if (number == index) {
                if (!first) first = u;
                last = u;
            }
            // A fresh copy for each try, so that the stars further on get the same numbers every
            // time.
            int next = star;
            if (ReferenceWild(u, p + 1, digits, index, next, first, last)) return true;
            // Tested after the try, because the run may end just before this character but may not
            // include it.
            if (!*u || (digits && !IsUserDigit(*u))) return false;
        }
    }
    if (!*t) return false;
    if ((*p == '?' && !digits) || *p == *t) {
        return ReferenceWild(t + 1, p + 1, digits, index, star, first, last);
    }
    return false;
}
}  // namespace

TEST(WildcardTest, SameAnswersAndCapturesAsPlainBacktracking) {
    // Every text and pattern of up to 5 characters over a small alphabet, from a fixed seed.
    std::mt19937 random(110);
    const char alphabet[] = "ab1?*";
    auto draw = [&](bool pattern) {
        std::string s(random() % 6, 'a');
        // Texts draw from the first four characters, so '*' occurs only in patterns, but '?' also
        // occurs in texts, where digit mode must match it literally.
        for (char& c : s) c = alphabet[random() % (pattern ? 5 : 4)];
        return s;
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string text = draw(false), pattern = draw(true);
        for (bool digits : {false, true}) {
            // The index can be higher than the number of stars; on a match both matchers must then
            // leave the pointers null.
            const int index = static_cast<int>(random() % 3);
            int star = 0;
            const char *refFirst = nullptr, *refLast = nullptr;
            const bool expected = ReferenceWild(text.c_str(), pattern.c_str(), digits, index, star, refFirst, refLast);
            const char *first = nullptr, *last = nullptr;
            const bool got = digits ? WildDigit(text.c_str(), pattern.c_str(), index, first, last)
                                    : WildCmp(text.c_str(), pattern.c_str(), index, first, last);
            ASSERT_EQ(got, expected) << text << " ~ " << pattern << " digits " << digits;
            // On a failed match the reference may still have written the runs it tried, so the
            // captures are compared only on success.
            if (expected) {
                EXPECT_EQ(first, refFirst) << text << " ~ " << pattern << " star " << index;
                EXPECT_EQ(last, refLast) << text << " ~ " << pattern << " star " << index;
            }
        }
    }
}

TEST(WildcardTest, StarPositions) {
    const char* text = "scan_0123.png";
    const char* first = nullptr;
    const char* last = nullptr;
    ASSERT_TRUE(WildDigit(text, "scan_*.png", 0, first, last));
    EXPECT_EQ(std::string(first, last), "0123");

    first = last = nullptr;
    // Stars count from 0, so index 1 is the second one, between 'b' and 'c'.
    ASSERT_TRUE(WildCmp("a12b345c", "a*b*c", 1, first, last));
    EXPECT_EQ(std::string(first, last), "345");

    first = last = nullptr;
    ASSERT_TRUE(WildDigit("t7_z0099.tif", "t*_z*.tif", 1, first, last));
    EXPECT_EQ(std::string(first, last), "0099");
}

TEST(IpowTest, PowersAndWrapAround) {
    EXPECT_EQ(ipow(2, 10), 1024);
    EXPECT_EQ(ipow(7, 0), 1);
    EXPECT_EQ(ipow(-3, 3), -27);
    // 2^31 is one more than the largest 32-bit int and must wrap to the smallest.
    EXPECT_EQ(ipow(2, 31), INT_MIN);
}

TEST(IpowTest, NegativeExponentAssertsAndReturns) {
    QvTest::LogRecorder log;
    QvTest::DialogScript dialogs;
    QV_EXPECT_ASSERTION(EXPECT_EQ(ipow(2, -1), 0));
    EXPECT_TRUE(log.Contains("exp >= 0")) << log.Text();
    EXPECT_TRUE(log.Contains("Exponent of ipow must be > 0")) << log.Text();
}

TEST(SystemInfoTest, WorkingDirectoryAndMemoryFigures) {
    EXPECT_EQ(std::filesystem::path(GetCurrentWorkingDirectory()), std::filesystem::current_path());
    // The figures differ between machines, so only relations between them and broad limits are
    // checked.
    const SystemMemoryStatus status = GetSystemMemoryStatus();
    EXPECT_GT(status.totalPhysical, 0u);
    EXPECT_LE(status.availablePhysical, status.totalPhysical);
    EXPECT_LE(status.memoryLoad, 100u);
    EXPECT_GE(status.totalPageFile, status.totalPhysical);
    EXPECT_GT(status.availableVirtual, 0u);
    EXPECT_GT(GetProcessMemoryUsage(), 0u);
}
