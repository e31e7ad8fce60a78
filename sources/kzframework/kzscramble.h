#pragma once
// The keyed XOR keystream scrambler (xorshift128+ seeded by XXH64 of the key). Hides data
// from casual reading; no cryptographic strength, no integrity check.
#include <cstdint>

namespace KZ {

// Scrambles, or unscrambles, `length` bytes in place with the keystream of `key`.
void Scramble(void* data, uint64_t length, const char* key);

// The same keystream applied piece by piece: scrambling a text in pieces of any sizes gives
// the bytes Scramble gives for the whole. Allocates nothing, so a crash handler may use it.
class ScrambleStream {
public:
    explicit ScrambleStream(const char* key);
    void Apply(void* data, uint64_t length);

private:
    uint64_t m_s0;
    uint64_t m_s1;
    uint64_t m_word = 0;     // keystream word in use
    uint32_t m_used = 8;     // bytes of m_word already used
};

}  // namespace KZ
