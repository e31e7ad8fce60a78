#include "projectfileio/lz4joined.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using ProjectIO::Lz4Piece;

// Bytes of several kinds: LZ4 finds long matches in some, none in others, and pieces of a
// mix end in literals of every length.
std::vector<unsigned char> Input(const std::string& kind, size_t size) {
    std::vector<unsigned char> bytes(size);
    std::mt19937 random(7);
    for (size_t i = 0; i < size; ++i) {
        if (kind == "zeros") bytes[i] = 0;
        if (kind == "random") bytes[i] = static_cast<unsigned char>(random());
        if (kind == "pattern") bytes[i] = static_cast<unsigned char>((i * 7) % 13);
        // 16-bit samples of a smooth field with a little noise, as in microscopy planes.
        if (kind == "samples") bytes[i] = i % 2 ? static_cast<unsigned char>(i / 4096 % 7) : static_cast<unsigned char>(random() & 15);
        // Runs of noise between runs of zeros, of changing lengths.
        if (kind == "mixed") bytes[i] = (i / 777) % 3 == 0 ? static_cast<unsigned char>(random()) : 0;
    }
    return bytes;
}

// How the pieces' last sequences reach the join.
enum class Last { Located, Unknown, Wrong };

// Compresses `input` in pieces of `pieceBytes`, joins them and decodes the result.
std::string RoundTrip(const std::vector<unsigned char>& input, size_t pieceBytes, uint64_t* joinedSize = nullptr,
                      Last lastKind = Last::Located) {
    const uint64_t stride = ProjectIO::Lz4PieceBound(pieceBytes);
    const size_t count = (input.size() + pieceBytes - 1) / pieceBytes;
    std::vector<unsigned char> outputs(stride * count);
    std::vector<Lz4Piece> pieces;
    uint64_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t bytes = std::min(pieceBytes, input.size() - i * pieceBytes);
        uint64_t last = 0;
        const uint64_t written =
            ProjectIO::CompressLz4Piece(input.data() + i * pieceBytes, bytes, outputs.data() + i * stride, stride, &last);
        if (written == 0) return "piece " + std::to_string(i) + " did not compress";
        if (last != ProjectIO::FindLastLz4Sequence(outputs.data() + i * stride, written) || last >= written)
            return "piece " + std::to_string(i) + " reported its last sequence at " + std::to_string(last);
        // Positions that cannot be the last sequence (inside the first one, past the end)
        // are noticed and the piece walked instead.
        if (lastKind == Last::Unknown) last = ProjectIO::k_lz4LastUnknown;
        if (lastKind == Last::Wrong && last > 0) last = i % 2 ? 0 : written;
        pieces.push_back({outputs.data() + i * stride, written, last});
        total += written;
    }
    std::vector<unsigned char> joined(total);
    const uint64_t length = ProjectIO::JoinLz4Pieces(pieces, joined.data(), joined.size());
    if (length == 0) return "the pieces did not join";
    if (joinedSize) *joinedSize = length;
    std::vector<unsigned char> decoded(input.size());
    const int got = LZ4_decompress_safe(reinterpret_cast<const char*>(joined.data()), reinterpret_cast<char*>(decoded.data()),
                                        int(length), int(decoded.size()));
    if (got != int(input.size())) return "decoded " + std::to_string(got) + " bytes";
    return decoded == input ? "" : "the decoded bytes differ";
}

TEST(Lz4PiecesTest, JoinedPiecesDecodeToTheWholeInputAsOneBlock) {
    struct Case {
        const char* kind;
        size_t size;
        size_t piece;
    };
    const Case cases[] = {
        {"zeros", 3 << 20, 1 << 20},         {"random", (2 << 20) + 3, 1 << 20},  {"pattern", 1000003, 65536},
        {"samples", 4 << 20, 1 << 20},       {"mixed", 500000, 4096},             {"mixed", 100000, 13},
        // Pieces too short for any match are all literals: several of them join one run.
        {"mixed", 20000, 7},                 {"random", 1000, 1},                 {"zeros", 1, 1 << 20},
        {"samples", (1 << 20) + 5, 1 << 20}, {"zeros", 300000, 270},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> input = Input(c.kind, c.size);
        for (const Last last : {Last::Located, Last::Unknown, Last::Wrong})
            EXPECT_EQ(RoundTrip(input, c.piece, nullptr, last), "")
                << c.kind << " " << c.size << " in pieces of " << c.piece << ", last sequences " << int(last);
    }
}

TEST(Lz4PiecesTest, JoiningCostsNoMoreThanThePiecesAndAlmostNothingOverOneBlock) {
    const std::vector<unsigned char> input = Input("samples", 8 << 20);
    uint64_t joined = 0;
    ASSERT_EQ(RoundTrip(input, 1 << 20, &joined), "");
    std::vector<char> whole(LZ4_compressBound(int(input.size())));
    const int single = LZ4_compress_default(reinterpret_cast<const char*>(input.data()), whole.data(), int(input.size()),
                                            int(whole.size()));
    ASSERT_GT(single, 0);
    EXPECT_LT(double(joined), double(single) * 1.01);
}

TEST(Lz4PiecesTest, LessRoomThanTheBoundGivesTheSameBytesOrNothing) {
    // The conversion compresses into room for the raw size first and again with the bound
    // only when that fails: the stored bytes must not depend on which room it had.
    for (const char* kind : {"zeros", "samples", "mixed", "random"}) {
        const std::vector<unsigned char> input = Input(kind, 1 << 20);
        std::vector<unsigned char> bounded(ProjectIO::Lz4PieceBound(input.size()));
        uint64_t boundedLast = 0;
        const uint64_t size =
            ProjectIO::CompressLz4Piece(input.data(), input.size(), bounded.data(), bounded.size(), &boundedLast);
        ASSERT_GT(size, 0u) << kind;
        for (const uint64_t room : {uint64_t(input.size()), size + 64, size, size - 1}) {
            std::vector<unsigned char> out(room);
            uint64_t last = 0;
            const uint64_t got = ProjectIO::CompressLz4Piece(input.data(), input.size(), out.data(), room, &last);
            // The room is checked ahead of the bytes, so output that would just fit may be
            // refused; what is written is the bounded output, byte for byte.
            if (got == 0) {
                EXPECT_TRUE(room < size + 64) << kind << " in " << room;
                EXPECT_EQ(last, ProjectIO::k_lz4LastUnknown) << kind << " in " << room;
                continue;
            }
            ASSERT_EQ(got, size) << kind << " in " << room;
            EXPECT_EQ(last, boundedLast) << kind << " in " << room;
            EXPECT_TRUE(std::equal(out.begin(), out.begin() + long(got), bounded.begin())) << kind << " in " << room;
        }
        // Pieces that compress at all fit in their raw size: the first try is the one kept.
        if (size < input.size() / 2) {
            std::vector<unsigned char> out(input.size());
            EXPECT_EQ(ProjectIO::CompressLz4Piece(input.data(), input.size(), out.data(), out.size()), size) << kind;
        }
    }
}

TEST(Lz4PiecesTest, MalformedPiecesOrTooSmallAnOutputAreRefused) {
    const std::vector<unsigned char> input = Input("pattern", 4096);
    std::vector<unsigned char> compressed(ProjectIO::Lz4PieceBound(input.size()));
    const uint64_t size = ProjectIO::CompressLz4Piece(input.data(), input.size(), compressed.data(), compressed.size());
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> out(size * 2);
    EXPECT_EQ(ProjectIO::JoinLz4Pieces({{compressed.data(), size}}, out.data(), out.size()), size);
    // Cut inside its sequences, a literal run or a match runs past the piece's end.
    for (uint64_t cut : {uint64_t(1), uint64_t(2), size / 2, size - 1})
        EXPECT_EQ(ProjectIO::JoinLz4Pieces({{compressed.data(), cut}}, out.data(), out.size()), 0u) << cut;
    EXPECT_EQ(ProjectIO::JoinLz4Pieces({{compressed.data(), size}}, out.data(), size - 1), 0u);
    EXPECT_EQ(ProjectIO::JoinLz4Pieces({}, out.data(), out.size()), 0u);
    EXPECT_EQ(ProjectIO::JoinLz4Pieces({{nullptr, 0}}, out.data(), out.size()), 0u);
    for (uint64_t cut : {uint64_t(1), size / 2, size - 1})
        EXPECT_EQ(ProjectIO::FindLastLz4Sequence(compressed.data(), cut), ProjectIO::k_lz4LastUnknown) << cut;
}

}  // namespace
