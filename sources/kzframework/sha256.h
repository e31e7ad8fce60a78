#pragma once
// SHA-256 (FIPS 180-4) with text digests of buffers, strings and files.
#include <cstddef>
#include <cstdint>
#include <string>

namespace KZ {
class FileHandle;
}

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
// Hashes the first `length` bytes of the file and restores its position. A file shorter
// than `length` gives an empty string (and a log line).
std::string sha256(KZ::FileHandle file, size_t length);
