#pragma once
// How long a wrapped line may be in bytes.
#include <cstddef>

namespace KZ {

// A line of word wrap holds at most this many bytes, whatever they measure: otherwise texts of
// glyphs that measure nothing (tags, characters no font has) would make every measure as long
// as the text, and wrapping would take time growing with its square. Longer words are cut
// (with a hyphen) where the limit ends.
constexpr size_t k_maxLineBytes = 1024;

}  // namespace KZ
