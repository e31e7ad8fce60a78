/*
 * Checks SHA-256 against known digests and checks that feeding a message in pieces gives the same
 * digest as hashing it whole. Every test runs twice, once for each value of the switch that
 * selects the block rounds, so both settings must give identical results.
 */
#include "kzframework/sha256.h"
#include "kzframework/sha256blocks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "support/testsupport.h"

namespace {

// The portable rounds and, where the processor has them, the SHA extensions.
class Sha256Test : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { Sha256Blocks::UseShaExtensions(GetParam()); }
    // The switch outlives a single test, so it is turned back on for whatever runs next.
    void TearDown() override { Sha256Blocks::UseShaExtensions(true); }
};
INSTANTIATE_TEST_SUITE_P(Rounds, Sha256Test, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ShaExtensions" : "Portable"; });

TEST_P(Sha256Test, KnownVectors) {
    const struct {
        std::string message;
        std::string digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // Prints the size because one message is a million characters long.
    for (const auto& c : cases) EXPECT_EQ(sha256(c.message), c.digest) << c.message.size() << " bytes";
}

TEST_P(Sha256Test, PaddingBoundariesAndPiecewiseFeeding) {
    std::mt19937 random(7);
    // Padding needs one marker byte and an eight-byte length within 64-byte blocks. So 55 bytes
    // still fit one block while 56 need a second, and 119 and 120 repeat this one block later.
    for (size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
        std::string message(length, '\0');
        for (char& c : message) c = static_cast<char>(random());
        const std::string whole = sha256(message);
        SHA256 context;
        context.init();
        size_t offset = 0, step = 1;
        while (offset < length) {
            const size_t take = std::min(step, length - offset);
            context.update(reinterpret_cast<const unsigned char*>(message.data()) + offset, static_cast<unsigned>(take));
            offset += take;
            // Pieces of 1, 4, 13, 40, 121 and so on start and end at uneven places within a block,
            // which exercises the buffering of partial blocks.
            step = step * 3 + 1;
        }
        unsigned char digest[SHA256::DIGEST_SIZE];
        context.final(digest);
        char hex[65];
        // Each call also writes a terminator that the next pair overwrites; the last one takes the
        // 65th byte.
        for (int i = 0; i < 32; ++i) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        EXPECT_EQ(std::string(hex, 64), whole) << length;
    }
}

}  // namespace
