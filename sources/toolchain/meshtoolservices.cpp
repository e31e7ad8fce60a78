/*
 * Replaces both angle brackets byte by byte; other UTF-8 text passes intact, since its multi-byte
 * sequences contain no ASCII bytes.
 */
#include "toolchain/meshtoolservices.h"

std::string EscapeMarkup(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '<')
            out += "\xE2\x80\xB9";  // U+2039
        else if (c == '>')
            out += "\xE2\x80\xBA";  // U+203A
        else
            out += c;
    }
    return out;
}
