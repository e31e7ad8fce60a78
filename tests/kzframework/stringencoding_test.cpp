/*
 * Pins the conversions between wide text, UTF-8, Latin-1, code page 437, the C library's narrow
 * text and raw file name bytes. Failure has three forms here: UTF8ToUnicode throws, UTF8ToLatin1
 * returns false, and UnicodeToUTF8 and the ASCII pair give an empty string. The ASCII functions
 * depend on the process-wide LC_CTYPE setting, so their test holds a CTypeLocale, which puts the
 * earlier setting back when it leaves scope.
 */
#include "kzframework/stringencoding.h"

#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>

namespace {

// Switches the C library's character type locale for one test.
class CTypeLocale {
public:
    // Passing nullptr only queries the name. It is copied because a later setlocale call may
    // overwrite the returned text.
    explicit CTypeLocale(const char* name) : m_previous(setlocale(LC_CTYPE, nullptr)) {
        m_ok = setlocale(LC_CTYPE, name) != nullptr;
    }
    ~CTypeLocale() { setlocale(LC_CTYPE, m_previous.c_str()); }
    bool Ok() const { return m_ok; }

private:
    std::string m_previous;
    bool m_ok = false;
};

}  // namespace

TEST(StringEncodingTest, UTF8RoundTripTable) {
    struct Case {
        std::wstring wide;
        std::string utf8;
    };
    const Case cases[] = {
        {L"", ""},
        {L"abc", "abc"},
        {L"\u00E9", "\xC3\xA9"},
        {L"\u20AC1", "\xE2\x82\xAC" "1"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"},  // wide characters hold whole code points here
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringEncoding::UnicodeToUTF8(c.wide), c.utf8);
        EXPECT_EQ(StringEncoding::UTF8ToUnicode(c.utf8.c_str()), c.wide);
    }
}

TEST(StringEncodingTest, InvalidUTF8RaisesRangeError) {
    // In order: a lone continuation byte, a lead byte at the end, a lead byte before a plain
    // character, a three-byte form cut short, the encoding of 0x110000 (one past the last code
    // point), and a byte UTF-8 never uses.
    const char* bad[] = {"\xA9", "ab\xC3", "\xC3(", "\xE2\x82", "\xF4\x90\x80\x80", "\xFE"};
    for (const char* text : bad) {
        try {
            StringEncoding::UTF8ToUnicode(text);
            ADD_FAILURE() << "accepted invalid text";
        } catch (const std::range_error& error) {
            EXPECT_STREQ(error.what(), "bad conversion");
        }
    }
    // A failed conversion must leave the caller's string as it was, hence the starting text.
    std::string latin1 = "kept";
    EXPECT_FALSE(StringEncoding::UTF8ToLatin1("\xA9", latin1));
    EXPECT_FALSE(StringEncoding::UTF8ToLatin1("\xE2\x82\xAC", latin1));  // beyond one byte
    EXPECT_EQ(latin1, "kept");
    EXPECT_TRUE(StringEncoding::UTF8ToLatin1("caf\xC3\xA9", latin1));
    EXPECT_EQ(latin1, "caf\xE9");
    EXPECT_EQ(StringEncoding::Latin1ToUTF8("caf\xE9"), "caf\xC3\xA9");
}

TEST(StringEncodingTest, UnencodableWideTextGivesEmpty) {
    std::wstring text = L"a";
    text += static_cast<wchar_t>(0x110000);
    EXPECT_EQ(StringEncoding::UnicodeToUTF8(text), "");
}

TEST(StringEncodingTest, NarrowConversionsFollowTheCLocale) {
    {
        // The braces restore the old locale before the UTF-8 one is set.
        CTypeLocale locale("C");
        EXPECT_EQ(StringEncoding::ASCIIToUnicode(""), L"");
        EXPECT_EQ(StringEncoding::ASCIIToUnicode("plain"), L"plain");
        EXPECT_EQ(StringEncoding::ASCIIToUnicode("bad\xE9tail"), L"");  // empty, not truncated
        EXPECT_EQ(StringEncoding::UnicodeToASCII(L"\u00E9"), "");
        EXPECT_EQ(StringEncoding::ASCIIToUTF8("plain"), "plain");
    }
    CTypeLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.Ok());
    EXPECT_EQ(StringEncoding::ASCIIToUnicode("caf\xC3\xA9"), L"caf\u00E9");
    EXPECT_EQ(StringEncoding::UnicodeToASCII(L"caf\u00E9"), "caf\xC3\xA9");
    EXPECT_EQ(StringEncoding::ASCIIToUnicode("caf\xE9"), L"");
}

TEST(StringEncodingTest, CodePage437Maps) {
    EXPECT_EQ(StringEncoding::CP437ToLatin1("\x82"), "\xE9");
    EXPECT_EQ(StringEncoding::CP437ToLatin1("\x80\xE1\xFF\x14\x15"), "\xC7\xDF\xA0\xB6\xA7");
    EXPECT_EQ(StringEncoding::Latin1ToCP437("\xE9"), "\x82");
    EXPECT_EQ(StringEncoding::CP437ToLatin1("\xB0"), "\xB0");  // unlisted bytes stay

    // Every ASCII byte and every byte the maps list comes back after a round trip.
    std::string all;
    // Starts at 1, so byte c sits at index c - 1 in all three strings.
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    const std::string cp437 = StringEncoding::Latin1ToCP437(all);
    ASSERT_EQ(cp437.size(), all.size());
    const std::string back = StringEncoding::CP437ToLatin1(cp437);
    int mapped = 0;
    for (int c = 1; c < 256; ++c) {
        const unsigned char in = static_cast<unsigned char>(all[c - 1]);
        // Bytes that Latin1ToCP437 changes must return: 0xE9 becomes 0x82 and then 0xE9 again.
        if (static_cast<unsigned char>(cp437[c - 1]) != in) {
            ++mapped;
            EXPECT_EQ(static_cast<unsigned char>(back[c - 1]), in) << c;
        }
        // 0x14 and 0x15 are left out because CP437ToLatin1 turns them into 0xB6 and 0xA7.
        if (in < 0x80 && in != 0x14 && in != 0x15) {
            EXPECT_EQ(static_cast<unsigned char>(back[c - 1]), in);
        }
    }
    EXPECT_EQ(mapped, 55);
}

namespace {

TEST(StringEncodingTest, FileNameBytesSurviveTheWideFormWhateverTheLocale) {
    const std::string names[] = {
        "plain",
        "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",  // UTF-8
        "latin1 \xE9t\xE9",                                       // ISO 8859-1 bytes
        "\xC0\xAF overlong, \xED\xA0\x80 surrogate, \xF8\x88\x80\x80\x80 five bytes",
        "cut at the end \xE6\x97",
        std::string("\xFF\xFE\x80", 3),
    };
    for (const std::string& name : names) {
        const std::wstring wide = StringEncoding::BytesToWide(name);
        EXPECT_EQ(StringEncoding::WideToBytes(wide), name) << name;
    }
    EXPECT_EQ(StringEncoding::BytesToWide("caf\xC3\xA9"), L"caf\u00E9");
    // A byte that is not valid UTF-8 becomes 0xDC00 plus its value, a surrogate that valid UTF-8
    // cannot yield, so WideToBytes can tell it from a real character.
    EXPECT_EQ(StringEncoding::BytesToWide("\xE9"), std::wstring(1, wchar_t(0xDCE9)));
}

}  // namespace
