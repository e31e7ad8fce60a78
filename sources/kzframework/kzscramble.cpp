/*
 * XORs a buffer in place with a keystream whose two state words are hashes of the key under two
 * fixed seeds, so the same call scrambles and restores. The one-shot function goes word by word;
 * the stream class carries the generator state and the partly used word from call to call,
 * spending each word low byte first so both give equal bytes.
 */
#include "kzframework/kzscramble.h"

#include <xxhash.h>

#include <cstring>

namespace KZ {
namespace {

// Fixed for every build and caller: data scrambled with one pair restores only with it.
constexpr uint64_t k_seed0 = 0x51A7C0DE5EED0001ull;
constexpr uint64_t k_seed1 = 0x9E3779B97F4A7C15ull;

struct XorShift128Plus {
    uint64_t s0;
    uint64_t s1;
    uint64_t Next() {
        uint64_t t = s0;
        const uint64_t u = s1;
        s0 = u;
        t ^= t << 23;
        s1 = t ^ u ^ (t >> 17) ^ (u >> 26);
        return s1 + u;
    }
};

}  // namespace

void Scramble(void* data, uint64_t length, const char* key) {
    const char* text = key ? key : "";
    const size_t keyLength = strlen(text);
    XorShift128Plus generator{XXH64(text, keyLength, k_seed0), XXH64(text, keyLength, k_seed1)};

    auto* bytes = static_cast<uint8_t*>(data);
    const uint64_t words = length / 8;
    for (uint64_t k = 0; k < words; ++k) {
        uint64_t word;
        memcpy(&word, bytes + k * 8, 8);  // little-endian host
        word ^= generator.Next();
        memcpy(bytes + k * 8, &word, 8);
    }
    // For length 11, one whole word is done above and bytes 8, 9 and 10 take bits 0-7, 8-15 and
    // 16-23 of this one.
    const uint64_t tail = generator.Next();
    for (uint64_t i = 0; i < length % 8; ++i) bytes[words * 8 + i] ^= static_cast<uint8_t>(tail >> (8 * i));
}

ScrambleStream::ScrambleStream(const char* key) {
    const char* text = key ? key : "";
    const size_t keyLength = strlen(text);
    m_s0 = XXH64(text, keyLength, k_seed0);
    m_s1 = XXH64(text, keyLength, k_seed1);
}

void ScrambleStream::Apply(void* data, uint64_t length) {
    auto* bytes = static_cast<uint8_t*>(data);
    XorShift128Plus generator{m_s0, m_s1};
    for (uint64_t i = 0; i < length; ++i) {
        // Starting at 8 makes the first byte draw a word. A call that ends after 3 bytes leaves
        // bits 24 and up for the next.
        if (m_used == 8) {
            m_word = generator.Next();
            m_used = 0;
        }
        bytes[i] ^= static_cast<uint8_t>(m_word >> (8 * m_used));
        ++m_used;
    }
    m_s0 = generator.s0;
    m_s1 = generator.s1;
}

}  // namespace KZ
