/*
 * Compresses SHA-256 blocks with the x86 SHA instructions when the processor has them and the
 * run-time switch allows it. The caller must ask HasShaExtensions() first: on other processors the
 * compression function is an empty stub that would leave the state unchanged. The state has the
 * same layout as in the portable rounds, so the two can be mixed between calls.
 */
#include "kzframework/sha256blocks.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace Sha256Blocks {

namespace {
// Atomic, so the switch can be flipped while other threads are hashing.
std::atomic<bool> s_allowed{true};
}

void UseShaExtensions(bool use) { s_allowed = use; }

// The aligned load in the compression loop takes these four at a time and would fault without the
// 16-byte alignment.
alignas(16) const uint32_t k_roundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

#if defined(__x86_64__) || defined(__i386__)

namespace {

bool AskProcessor() {
    unsigned int a = 0, b = 0, c = 0, d = 0;
    // The query fails when the processor lacks the leaf, which counts as having no extensions.
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = (c >> 9) & 1, sse41 = (c >> 19) & 1;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    const bool sha = (b >> 29) & 1;
    return ssse3 && sse41 && sha;
}

}  // namespace

bool HasShaExtensions() {
    static const bool s_has = AskProcessor();
    // The processor's answer is cached, but the switch is read on every call so that a change
    // takes effect.
    return s_has && s_allowed;
}

// The state is kept as the two halves the round instruction takes (ABEF and CDGH); each group
// of four rounds adds its constants to four message words, and the message schedule for the
// groups ahead is extended with the schedule instructions as it goes.
__attribute__((target("sha,sse4.1,ssse3"))) void CompressWithShaExtensions(uint32_t state[8],
                                                                          const unsigned char* blocks, size_t count) {
    // Reverses the bytes within each 32-bit word, since the message is big-endian and the host
    // little-endian.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0])), 0xB1);  // CDAB
    __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4])), 0x1B);  // EFGH
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);   // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);        // CDGH

    for (size_t block = 0; block < count; ++block, blocks += 64) {
        // The rounds overwrite both halves, and the state before the block must be added back at
        // the end.
        const __m128i abefSaved = state0, cdghSaved = state1;
        __m128i message[4];
        for (int i = 0; i < 4; ++i)
            message[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byteSwap);
        for (int group = 0; group < 16; ++group) {
            // The four vectors form a ring: group 5 reads message[1], which by then holds words 20
            // to 23 in place of 4 to 7.
            const __m128i current = message[group % 4];
            __m128i words = _mm_add_epi32(
                current, _mm_load_si128(reinterpret_cast<const __m128i*>(&k_roundConstants[4 * group])));
            // Does two rounds with the low two words. The result is the new ABEF and the old ABEF
            // serves as CDGH, so the second call swaps the arguments and the names fit again.
            state1 = _mm_sha256rnds2_epu32(state1, state0, words);
            if (group >= 3 && group < 15) {
                __m128i& next = message[(group + 1) % 4];
                // Adds the words seven back: at group 3, the shift across words 8-15 yields 9 to
                // 12 for the new words 16 to 19. Group 14 produces the last four, 60 to 63.
                next = _mm_add_epi32(next, _mm_alignr_epi8(current, message[(group + 3) % 4], 4));
                next = _mm_sha256msg2_epu32(next, current);
            }
            // Moves the upper two words down, where the round instruction reads them.
            words = _mm_shuffle_epi32(words, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, words);
            if (group >= 1 && group < 13) {
                __m128i& previous = message[(group + 3) % 4];
                // Must come after the shift above, which needs this vector's original words. It
                // begins the vector's next use, 16 words on, so it stops after group 12.
                previous = _mm_sha256msg1_epu32(previous, current);
            }
        }
        state0 = _mm_add_epi32(state0, abefSaved);
        state1 = _mm_add_epi32(state1, cdghSaved);
    }

    // Puts the halves back in memory order, a to d in state[0..3] and e to h in state[4..7].
    tmp = _mm_shuffle_epi32(state0, 0x1B);       // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1);    // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xF0); // DCBA
    state1 = _mm_alignr_epi8(state1, tmp, 8);    // ABEF
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
}

#else

bool HasShaExtensions() { return false; }
void CompressWithShaExtensions(uint32_t*, const unsigned char*, size_t) {}

#endif

}  // namespace Sha256Blocks
