#pragma once
// Validating UTF-8 decoding for texts from outside: damaged bytes never stop a text.
#include <cstdint>
#include <string_view>
#include <vector>

namespace KZ {

constexpr uint32_t k_replacementCharacter = 0xFFFD;

// Appends the code points of `text`. Each byte that does not start a well-formed sequence
// (bad lead byte, cut or overlong sequence, surrogate, value above 0x10FFFF) becomes one
// U+FFFD. Returns the number of replacements.
size_t DecodeUtf8(std::string_view text, std::vector<uint32_t>& out);

}  // namespace KZ
