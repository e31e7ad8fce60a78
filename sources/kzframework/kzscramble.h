#pragma once
// The keyed XOR keystream scrambler (xorshift128+ seeded by XXH64 of the key). Hides data
// from casual reading; no cryptographic strength, no integrity check.
#include <cstdint>

namespace KZ {

// Scrambles, or unscrambles, `length` bytes in place with the keystream of `key`.
void Scramble(void* data, uint64_t length, const char* key);

}  // namespace KZ
