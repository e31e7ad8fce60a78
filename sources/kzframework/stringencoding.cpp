/*
 * Converts text between the locale's multibyte encoding, wide characters, UTF-8, ISO 8859-1 and
 * code page 437, treating one wide character as one code point. Bad input is answered differently:
 * the locale conversions and UnicodeToUTF8 return an empty string, UTF8ToUnicode throws, and
 * UTF8ToLatin1 returns false. BytesToWide instead escapes bytes that are not strict UTF-8, and
 * WideToBytes turns the escapes back.
 */
#include "kzframework/stringencoding.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <stdexcept>

namespace StringEncoding {
namespace {

// Code page 437 bytes whose character also exists in ISO 8859-1, with that character's code.
constexpr std::pair<uint8_t, uint8_t> k_cp437ToLatin1[] = {
    {0x14, 0xB6}, {0x15, 0xA7}, {0x80, 0xC7}, {0x81, 0xFC}, {0x82, 0xE9}, {0x83, 0xE2}, {0x84, 0xE4},
    {0x85, 0xE0}, {0x86, 0xE5}, {0x87, 0xE7}, {0x88, 0xEA}, {0x89, 0xEB}, {0x8A, 0xE8}, {0x8B, 0xEF},
    {0x8C, 0xEE}, {0x8D, 0xEC}, {0x8E, 0xC4}, {0x8F, 0xC5}, {0x90, 0xC9}, {0x91, 0xE6}, {0x92, 0xC6},
    {0x93, 0xF4}, {0x94, 0xF6}, {0x95, 0xF2}, {0x96, 0xFB}, {0x97, 0xF9}, {0x98, 0xFF}, {0x99, 0xD6},
    {0x9A, 0xDC}, {0x9B, 0xA2}, {0x9C, 0xA3}, {0x9D, 0xA5}, {0xA0, 0xE1}, {0xA1, 0xED}, {0xA2, 0xF3},
    {0xA3, 0xFA}, {0xA4, 0xF1}, {0xA5, 0xD1}, {0xA6, 0xAA}, {0xA7, 0xBA}, {0xA8, 0xBF}, {0xAA, 0xAC},
    {0xAB, 0xBD}, {0xAC, 0xBC}, {0xAD, 0xA1}, {0xAE, 0xAB}, {0xAF, 0xBB}, {0xE1, 0xDF}, {0xE6, 0xB5},
    {0xF1, 0xB1}, {0xF6, 0xF7}, {0xF8, 0xB0}, {0xFA, 0xB7}, {0xFD, 0xB2}, {0xFF, 0xA0},
};

// Both maps start as the identity, so bytes outside the table pass unchanged. The pair {0x82,
// 0xE9} sets one entry in each direction. Only listed bytes are sure to survive a round trip: code
// page byte 0xE9 stays 0xE9 one way but comes back as 0x82.
struct ByteMaps {
    std::array<uint8_t, 256> toLatin1;
    std::array<uint8_t, 256> toCP437;
    ByteMaps() {
        for (int i = 0; i < 256; ++i) toLatin1[i] = toCP437[i] = static_cast<uint8_t>(i);
        for (const auto& [cp437, latin1] : k_cp437ToLatin1) {
            toLatin1[cp437] = latin1;
            toCP437[latin1] = cp437;
        }
    }
};

const ByteMaps& Maps() {
    // Built once on first use, even when several threads arrive together.
    static const ByteMaps s_maps;
    return s_maps;
}

std::string MapBytes(const std::string& text, const std::array<uint8_t, 256>& map) {
    std::string out(text);
    // The cast to uint8_t matters where char is signed: a byte from 0x80 up would otherwise index
    // below the array.
    for (char& c : out) c = static_cast<char>(map[static_cast<uint8_t>(c)]);
    return out;
}

// Callers keep c at or below 0x10FFFF; surrogate values are encoded like others. 0x20AC takes the
// three-byte branch and gives E2 82 AC.
void AppendUTF8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one sequence at `p`; returns false on an invalid one.
bool DecodeOne(const unsigned char*& p, uint32_t& value) {
    // Needs zero-terminated input, as no end is passed. On success p stands after the sequence; on
    // failure it may stand inside it, so callers give up rather than resume.
    const unsigned char lead = *p;
    int extra = 0;
    if (lead < 0x80) {
        value = lead;
    } else if (lead < 0xC0) {
        return false;
    } else if (lead < 0xE0) {
        extra = 1, value = lead & 0x1F;
    } else if (lead < 0xF0) {
        extra = 2, value = lead & 0x0F;
    } else if (lead < 0xF8) {
        extra = 3, value = lead & 0x07;
    } else if (lead < 0xFC) {
        extra = 4, value = lead & 0x03;
    } else if (lead < 0xFE) {
        extra = 5, value = lead & 0x01;
    } else {
        return false;
    }
    ++p;
    for (int k = 0; k < extra; ++k, ++p) {
        if ((*p & 0xC0) != 0x80) return false;  // also stops at the terminating zero
        // Each following byte adds six bits: C3 A9 starts with 3 and gives (3 << 6) | 0x29 = 0xE9.
        value = (value << 6) | (*p & 0x3F);
    }
    return value <= 0x10FFFF;
}

}  // namespace

std::wstring ASCIIToUnicode(const std::string& text) {
    if (text.empty()) return std::wstring();
    std::mbstate_t state{};
    const char* source = text.c_str();
    // A null destination only counts the characters, without the terminator, and leaves source
    // alone. The result depends on the current C locale, and text after an embedded zero is not
    // converted.
    const size_t length = mbsrtowcs(nullptr, &source, 0, &state);
    if (length == static_cast<size_t>(-1)) return std::wstring();
    std::wstring out(length, L'\0');
    state = std::mbstate_t{};
    source = text.c_str();
    // The extra element lets the terminating zero be written, which lands on the string's own
    // terminator.
    if (mbsrtowcs(out.data(), &source, length + 1, &state) == static_cast<size_t>(-1)) return std::wstring();
    return out;
}

std::string UnicodeToASCII(const std::wstring& text) {
    if (text.empty()) return std::string();
    std::mbstate_t state{};
    const wchar_t* source = text.c_str();
    const size_t length = wcsrtombs(nullptr, &source, 0, &state);
    // A character the locale cannot express discards the whole text, not just that character.
    if (length == static_cast<size_t>(-1)) return std::string();
    std::string out(length, '\0');
    state = std::mbstate_t{};
    source = text.c_str();
    if (wcsrtombs(out.data(), &source, length + 1, &state) == static_cast<size_t>(-1)) return std::string();
    return out;
}

std::string UnicodeToUTF8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        const uint32_t c = static_cast<uint32_t>(w);
        // One value beyond the Unicode range drops everything converted so far.
        if (c > 0x10FFFF) {
            fprintf(stderr, "bad conversion\n");
            return std::string();
        }
        AppendUTF8(out, c);
    }
    return out;
}

std::wstring UTF8ToUnicode(const char* utf8) {
    std::wstring out;
    if (!utf8) return out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        uint32_t value = 0;
        // The partial result is lost with the exception. A null pointer, by contrast, gives an
        // empty string above.
        if (!DecodeOne(p, value)) throw std::range_error("bad conversion");
        out += static_cast<wchar_t>(value);
    }
    return out;
}

// A failed first step yields an empty string, which looks the same as empty input.
std::string ASCIIToUTF8(const std::string& text) { return UnicodeToUTF8(ASCIIToUnicode(text)); }

namespace {

// Escapes fall in 0xDC80 to 0xDCFF, low surrogates that StrictSequence refuses, so decoded text
// cannot be mistaken for an escaped byte.
constexpr uint32_t k_escapedByteBase = 0xDC00;

// The length of the shortest-form UTF-8 sequence at `p` (at most `left` bytes), 0 when the
// bytes there are not one.
size_t StrictSequence(const unsigned char* p, size_t left, uint32_t& value) {
    const unsigned char lead = p[0];
    if (lead < 0x80) {
        value = lead;
        return 1;
    }
    size_t length = 0;
    uint32_t minimum = 0;
    // Leads 0xC0 and 0xC1 could only start overlong forms, and 0xF5 and up would exceed 0x10FFFF.
    if (lead >= 0xC2 && lead < 0xE0) length = 2, value = lead & 0x1F, minimum = 0x80;
    else if (lead >= 0xE0 && lead < 0xF0) length = 3, value = lead & 0x0F, minimum = 0x800;
    else if (lead >= 0xF0 && lead < 0xF5) length = 4, value = lead & 0x07, minimum = 0x10000;
    else return 0;
    // Checked before the loop so that a sequence cut off at the end is not read past the buffer.
    if (length > left) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (p[k] & 0x3F);
    }
    // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::wstring BytesToWide(const std::string& bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t left = bytes.size();
    while (left > 0) {
        uint32_t value = 0;
        size_t used = StrictSequence(p, left, value);
        // Only one byte is consumed, so decoding resumes at the very next: C3 28 becomes 0xDCC3
        // and then "(". Bytes below 0x80 are accepted above and never get here.
        if (used == 0) value = k_escapedByteBase + p[0], used = 1;
        out += static_cast<wchar_t>(value);
        p += used;
        left -= used;
    }
    return out;
}

std::string WideToBytes(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        const uint32_t c = static_cast<uint32_t>(w);
        // 0xDCC3 becomes the single byte C3 again, so bytes taken through BytesToWide come back
        // unchanged. Values above 0x10FFFF turn into the replacement character.
        if (c >= k_escapedByteBase + 0x80 && c <= k_escapedByteBase + 0xFF)
            out += static_cast<char>(c - k_escapedByteBase);
        else if (c <= 0x10FFFF)
            AppendUTF8(out, c);
        else
            AppendUTF8(out, 0xFFFD);
    }
    return out;
}

std::string CP437ToLatin1(const std::string& name) { return MapBytes(name, Maps().toLatin1); }

std::string Latin1ToCP437(const std::string& name) { return MapBytes(name, Maps().toCP437); }

std::string Latin1ToUTF8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // ISO 8859-1 codes equal the first 256 code points, so a byte becomes at most two. The
    // unsigned loop variable keeps 0xE9 from turning negative.
    for (unsigned char c : text) AppendUTF8(out, c);
    return out;
}

bool UTF8ToLatin1(const std::string& text, std::string& out) {
    std::string result;
    const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
    const auto* end = p + text.size();
    while (p < end) {
        uint32_t value = 0;
        // A zero byte inside the text is refused. A sequence cut off at the end stops at the
        // string's terminator, which is no continuation byte.
        if (!*p || !DecodeOne(p, value) || value > 0xFF) return false;
        result += static_cast<char>(value);
    }
    // Assigned only on success, so a refused text leaves the caller's string as it was.
    out = std::move(result);
    return true;
}

}  // namespace StringEncoding
