#include "kzframework/kzscramble.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string Scrambled(std::string bytes, const char* key) {
    KZ::Scramble(bytes.data(), bytes.size(), key);
    return bytes;
}

TEST(ScrambleTest, RoundTripsEveryLength) {
    std::mt19937 random(11);
    for (size_t length = 0; length < 40; ++length) {
        std::string bytes(length, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        EXPECT_EQ(Scrambled(Scrambled(bytes, "key"), "key"), bytes) << length;
    }
    EXPECT_EQ(Scrambled("", "key"), "");
}

TEST(ScrambleTest, KeystreamDependsOnlyOnKeyAndPosition) {
    const std::string zeros(17, '\0');
    const std::string stream = Scrambled(zeros, "k");
    // The tail of a short buffer uses the low bytes of the first output.
    EXPECT_EQ(Scrambled(std::string(7, '\0'), "k"), stream.substr(0, 7));
    EXPECT_EQ(Scrambled(std::string(8, '\0'), "k"), stream.substr(0, 8));
    // Byte 8 of a 9-byte buffer takes the lowest byte of the second output: the same as
    // byte 8 of a longer buffer, whose second word is that output whole.
    EXPECT_EQ(Scrambled(std::string(9, '\0'), "k"), stream.substr(0, 9));
    EXPECT_EQ(Scrambled(std::string(16, '\0'), "k").substr(0, 8), Scrambled(std::string(8, '\0'), "k"));
    EXPECT_NE(Scrambled(zeros, "k"), Scrambled(zeros, "K"));
    EXPECT_NE(Scrambled(zeros, ""), zeros);
}

TEST(ScrambleTest, FixedOutputForAKnownInput) {
    // Files scrambled by earlier builds must restore: the keystream never changes.
    const std::string out = Scrambled("Qvistor scrambler", "key");
    static const unsigned char k_expected[] = {0xf5, 0x85, 0x97, 0x48, 0xa1, 0x6b, 0x15, 0xb3, 0xdb,
                                                0x13, 0xb6, 0xd0, 0xd1, 0x41, 0xb2, 0x29, 0x78};
    EXPECT_EQ(out, std::string(reinterpret_cast<const char*>(k_expected), sizeof(k_expected)));
}

}  // namespace

TEST(ScrambleTest, StreamInPiecesMatchesTheWhole) {
    std::string text(1000, '\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = char(i * 7 + 3);
    std::string whole = text;
    KZ::Scramble(whole.data(), whole.size(), "piece key");
    for (size_t piece : {1u, 3u, 8u, 13u, 4096u}) {
        std::string pieces = text;
        KZ::ScrambleStream stream("piece key");
        for (size_t at = 0; at < pieces.size(); at += piece)
            stream.Apply(pieces.data() + at, std::min(piece, pieces.size() - at));
        EXPECT_EQ(pieces, whole) << piece;
    }
}
