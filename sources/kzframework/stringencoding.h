#pragma once
// Conversions between narrow (current C locale), wide and UTF-8 text, and the byte maps
// between code page 437 (zip entry names) and ISO 8859-1.
#include <string>

namespace StringEncoding {

// Multibyte text of the current C locale to wide; empty when it cannot be converted.
std::wstring ASCIIToUnicode(const std::string& text);
// Wide to multibyte text of the current C locale; empty when it cannot be converted.
std::string UnicodeToASCII(const std::wstring& text);
// Empty (and a note on stderr) when a character is not a Unicode code point.
std::string UnicodeToUTF8(const std::wstring& text);
// Throws std::range_error("bad conversion") on invalid input; callers with outside
// input catch it.
std::wstring UTF8ToUnicode(const char* utf8);
std::string ASCIIToUTF8(const std::string& text);

// File names on Linux are bytes in no particular encoding. BytesToWide takes UTF-8
// sequences as their code points and any other byte b as U+DC00 + b (a lone surrogate,
// which valid UTF-8 never holds); WideToBytes gives back exactly the bytes. Neither
// depends on the locale nor fails.
std::wstring BytesToWide(const std::string& bytes);
std::string WideToBytes(const std::wstring& text);

// Byte maps; unlisted bytes are copied, the length never changes.
std::string CP437ToLatin1(const std::string& name);
std::string Latin1ToCP437(const std::string& name);

// ISO 8859-1 bytes to UTF-8 (every byte is its own code point).
std::string Latin1ToUTF8(const std::string& text);
// UTF-8 to ISO 8859-1 when the text is valid UTF-8 and every code point fits a byte;
// otherwise false and `out` untouched.
bool UTF8ToLatin1(const std::string& text, std::string& out);

}  // namespace StringEncoding
