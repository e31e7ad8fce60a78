/*
 * Hashes a message in the order init, any number of update calls, final. Whole 64-byte blocks are
 * compressed straight from the caller's memory, while a remainder waits in m_block for the next
 * update or for the padding. The text helpers run that sequence and return hex. Since final
 * compresses the padding into the state, a context needs init again before its next message.
 */
#include "kzframework/sha256.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kzframework/sha256blocks.h"

namespace {

// n must be 1 to 31; 0 would shift by 32, which is undefined.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t LoadBigEndian(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

std::string ToHex(const unsigned char* digest) {
    char text[2 * SHA256::DIGEST_SIZE + 1];
    // Each call writes two digits and a zero that the next call overwrites; the last zero takes
    // the extra byte of the array.
    for (unsigned int i = 0; i < SHA256::DIGEST_SIZE; ++i) snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return std::string(text, 2 * SHA256::DIGEST_SIZE);
}

// Keeps each length within the unsigned int that update takes. It is 1023 blocks plus 63 bytes, so
// pieces after the first usually pass through the remainder buffer.
constexpr size_t k_pieceSize = 65535;

}  // namespace

void SHA256::init() {
    static const uint32_t k_initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    memcpy(m_h, k_initial, sizeof(m_h));
    m_totalLength = 0;
    m_length = 0;
}

void SHA256::Transform(const unsigned char* blocks, size_t count) {
    if (Sha256Blocks::HasShaExtensions()) {
        Sha256Blocks::CompressWithShaExtensions(m_h, blocks, count);
        return;
    }
    uint32_t w[64];
    for (size_t b = 0; b < count; ++b) {
        const unsigned char* block = blocks + b * BLOCK_SIZE;
        for (int t = 0; t < 16; ++t) w[t] = LoadBigEndian(block + 4 * t);
        for (int t = 16; t < 64; ++t) {
            const uint32_t s0 = Rotr(w[t - 15], 7) ^ Rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
            const uint32_t s1 = Rotr(w[t - 2], 17) ^ Rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        uint32_t a = m_h[0], bb = m_h[1], c = m_h[2], d = m_h[3], e = m_h[4], f = m_h[5], g = m_h[6], h = m_h[7];
        for (int t = 0; t < 64; ++t) {
            const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                                Sha256Blocks::k_roundConstants[t] + w[t];
            const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & bb) ^ (a & c) ^ (bb & c));
            // The order matters: each variable is copied before it is overwritten, and e takes the
            // old d before d becomes c.
            h = g; g = f; f = e; e = d + t1;
            d = c; c = bb; bb = a; a = t1 + t2;
        }
        m_h[0] += a; m_h[1] += bb; m_h[2] += c; m_h[3] += d;
        m_h[4] += e; m_h[5] += f; m_h[6] += g; m_h[7] += h;
    }
}

void SHA256::update(const unsigned char* message, unsigned int length) {
    m_totalLength += length;
    if (m_length) {
        const unsigned int take = std::min(length, BLOCK_SIZE - m_length);
        memcpy(m_block + m_length, message, take);
        m_length += take;
        message += take;
        length -= take;
        // Still short of a block, so the whole input has been taken. Otherwise, with 50 bytes held
        // and 20 arriving, 14 complete the block and the last 6 are stored below.
        if (m_length < BLOCK_SIZE) return;
        Transform(m_block, 1);
        m_length = 0;
    }
    const size_t whole = length / BLOCK_SIZE;
    Transform(message, whole);
    m_length = length % BLOCK_SIZE;
    if (m_length) memcpy(m_block, message + whole * BLOCK_SIZE, m_length);
}

void SHA256::final(unsigned char* digest) {
    const uint64_t bitLength = m_totalLength * 8;
    // The 0x80 marker and the 8-byte length need 9 bytes. With 55 bytes held they fit one block;
    // with 56 they need a second, which is why m_block holds two.
    const unsigned int blocks = (m_length % BLOCK_SIZE) > BLOCK_SIZE - 9 ? 2 : 1;
    const unsigned int paddedLength = blocks * BLOCK_SIZE;
    memset(m_block + m_length, 0, paddedLength - m_length);
    m_block[m_length] = 0x80;
    // The length in bits goes last, most significant byte first.
    for (int i = 0; i < 8; ++i) m_block[paddedLength - 1 - i] = static_cast<unsigned char>(bitLength >> (8 * i));
    Transform(m_block, blocks);
    for (int i = 0; i < 8; ++i) {
        digest[4 * i] = static_cast<unsigned char>(m_h[i] >> 24);
        digest[4 * i + 1] = static_cast<unsigned char>(m_h[i] >> 16);
        digest[4 * i + 2] = static_cast<unsigned char>(m_h[i] >> 8);
        digest[4 * i + 3] = static_cast<unsigned char>(m_h[i]);
    }
}

std::string sha256(const unsigned char* data, size_t length) {
    SHA256 context;
    context.init();
    // Zero length skips the loop, and the result is the digest of the empty message.
    for (size_t offset = 0; offset < length; offset += k_pieceSize)
        context.update(data + offset, static_cast<unsigned int>(std::min(k_pieceSize, length - offset)));
    return sha256Final(context);
}

std::string sha256Final(SHA256& context) {
    unsigned char digest[SHA256::DIGEST_SIZE];
    context.final(digest);
    return ToHex(digest);
}

std::string sha256(std::string input) {
    return sha256(reinterpret_cast<const unsigned char*>(input.data()), input.size());
}
