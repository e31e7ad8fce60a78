#pragma once
// SHA-256 (FIPS 180-4) with text digests of buffers and strings (files: kzfiledigest.h).
#include <cstddef>
#include <cstdint>
#include <string>

class SHA256 {
public:
    static constexpr unsigned int DIGEST_SIZE = 32;
    static constexpr unsigned int BLOCK_SIZE = 64;

    void init();
    void update(const unsigned char* message, unsigned int length);
    void final(unsigned char* digest);

private:
    void Transform(const unsigned char* blocks, size_t count);

    uint32_t m_h[8] = {};
    uint64_t m_totalLength = 0;
    unsigned int m_length = 0;
    unsigned char m_block[2 * BLOCK_SIZE] = {};
};

std::string sha256(std::string input);
std::string sha256(const unsigned char* data, size_t length);
// Finishes the context and gives its digest as lower-case hex.
std::string sha256Final(SHA256& context);
