// Large LZ4 blocks decoded in parts on several threads: blocks joined from pieces are cut
// where the pieces meet, blocks of one piece are not cut, and whatever the block and the cuts
// (found, kept from the same block, kept from other bytes), the verdict and the bytes are the
// plain decoder's.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lz4.h>
#include <lz4hc.h>

#include "projectfileio/lz4joined.h"
#include "projectfileio/lz4split.h"

namespace {

enum class Content { Floats, Noise, Zeros, Mixed };

std::vector<unsigned char> SplitInput(Content content, size_t size) {
    std::vector<unsigned char> bytes(size);
    std::mt19937 random{unsigned(size)};
    for (size_t i = 0; i < size; ++i) {
        switch (content) {
            // Short repeats: matches all along, so sequences are short.
            case Content::Floats: {
                const float f = float(i / 4 % 97) * 0.5f;
                bytes[i] = reinterpret_cast<const unsigned char*>(&f)[i % 4];
                break;
            }
            case Content::Noise: bytes[i] = uint8_t(random()); break;
            // One match longer than a part: no cut can fall inside it.
            case Content::Zeros: bytes[i] = 0; break;
            case Content::Mixed: bytes[i] = (i / 5000) % 3 ? uint8_t(i / 5000) : uint8_t(random()); break;
        }
    }
    return bytes;
}

// The input in pieces compressed apart (HC 9) and joined into one block.
std::vector<unsigned char> JoinedBlock(const std::vector<unsigned char>& input, size_t pieceBytes) {
    std::vector<std::vector<unsigned char>> packed;
    std::vector<ProjectIO::Lz4Piece> pieces;
    for (size_t offset = 0; offset < input.size(); offset += pieceBytes) {
        const size_t bytes = std::min(pieceBytes, input.size() - offset);
        packed.emplace_back(size_t(LZ4_compressBound(int(bytes))));
        const int written = LZ4_compress_HC(reinterpret_cast<const char*>(input.data() + offset),
                                            reinterpret_cast<char*>(packed.back().data()), int(bytes),
                                            int(packed.back().size()), 9);
        EXPECT_GT(written, 0);
        packed.back().resize(size_t(written));
    }
    size_t total = 0;
    for (const auto& p : packed) {
        pieces.push_back({p.data(), p.size()});
        total += p.size();
    }
    std::vector<unsigned char> joined(total);
    joined.resize(size_t(ProjectIO::JoinLz4Pieces(pieces, joined.data(), total)));
    return joined;
}

// The plain decoder's verdict and bytes for a block stated to hold `plainSize` bytes.
bool PlainDecode(const std::vector<unsigned char>& block, size_t plainSize, std::vector<unsigned char>& out) {
    out.assign(plainSize, 0xAB);
    return LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(out.data()),
                               int(block.size()), int(plainSize)) == int(plainSize);
}

// Decodes in parts with the given cuts (none: walked) and checks that it agrees with the plain
// decoder; says whether the block decoded.
bool SplitAgrees(const std::vector<unsigned char>& block, size_t plainSize, size_t partBytes, int threads,
                 const std::vector<ProjectIO::Lz4Cut>& cuts, const std::vector<uint64_t>& hashes) {
    std::vector<unsigned char> expected, out(plainSize, 0xCD);
    const bool plain = PlainDecode(block, plainSize, expected);
    std::vector<ProjectIO::Lz4SplitBlock> blocks(1);
    blocks[0] = {block.data(), block.size(), out.data(), plainSize, cuts, hashes};
    ProjectIO::DecodeLz4Blocks(blocks, partBytes, threads);
    EXPECT_EQ(blocks[0].ok, plain);
    if (plain && blocks[0].ok) {
        EXPECT_TRUE(out == expected);
    }
    return plain;
}

TEST(Lz4Split, JoinedBlocksAreCutWherePiecesMeetAndDecodeWhole) {
    struct Case {
        Content content;
        size_t size, pieceBytes, partBytes;
        int threads;
    };
    const Case cases[] = {
        {Content::Floats, 300000, 16384, 16384, 4}, {Content::Noise, 200000, 16384, 16384, 3},
        {Content::Mixed, 250000, 20000, 20000, 4},  {Content::Zeros, 200000, 16384, 16384, 4},
        // Matches longer than a part: cuts only where the pieces meet.
        {Content::Zeros, 300000, 65536, 16384, 4},
        {Content::Floats, 300001, 16384, 16384, 1}, {Content::Floats, 300000, 16384, 65536, 4},
        // Parts that do not line up with the pieces: the walk stops where a match reaches back.
        {Content::Floats, 300000, 16384, 10000, 4}, {Content::Mixed, 3 << 20, ProjectIO::k_lz4SplitPartBytes,
                                                     ProjectIO::k_lz4SplitPartBytes, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "content " << int(c.content) << ", " << c.size << " bytes, pieces of "
                                        << c.pieceBytes << ", parts of " << c.partBytes);
        const std::vector<unsigned char> input = SplitInput(c.content, c.size);
        const std::vector<unsigned char> block = JoinedBlock(input, c.pieceBytes);
        const std::vector<ProjectIO::Lz4Cut> cuts = ProjectIO::FindLz4Cuts(block.data(), block.size(), c.size, c.partBytes);
        const bool compressible = c.content == Content::Floats || c.content == Content::Zeros;
        if (compressible && c.partBytes % c.pieceBytes == 0) {
            // One cut at every part boundary but the block's own end, each at most a sequence
            // before it; the last one may fall among the block's closing bytes and be left out.
            EXPECT_LE(cuts.size(), (c.size - 1) / c.partBytes);
            EXPECT_GE(cuts.size() + 1, (c.size - 1) / c.partBytes);
            for (size_t k = 0; k < cuts.size(); ++k) {
                EXPECT_LE(cuts[k].plain, (k + 1) * c.partBytes);
                EXPECT_GT(cuts[k].plain + 1024, (k + 1) * c.partBytes);
            }
        }
        if (c.content == Content::Zeros && c.pieceBytes > c.partBytes) {
            EXPECT_LE(cuts.size(), (c.size - 1) / c.pieceBytes);
            EXPECT_GE(cuts.size() + 1, (c.size - 1) / c.pieceBytes);
            for (size_t k = 0; k < cuts.size(); ++k) EXPECT_EQ(cuts[k].plain / c.pieceBytes, k);
        }
        EXPECT_TRUE(SplitAgrees(block, c.size, c.partBytes, c.threads, {}, {}));
        EXPECT_TRUE(SplitAgrees(block, c.size, c.partBytes, c.threads, cuts,
                                ProjectIO::HashLz4Parts(block.data(), block.size(), cuts)));
    }
}

TEST(Lz4Split, BlocksOfOnePieceAreNotCut) {
    // As an older writer stores arrays: one HC block whose matches reach back anywhere.
    const std::vector<unsigned char> input = SplitInput(Content::Floats, 400000);
    std::vector<unsigned char> block(size_t(LZ4_compressBound(int(input.size()))));
    block.resize(size_t(LZ4_compress_HC(reinterpret_cast<const char*>(input.data()),
                                        reinterpret_cast<char*>(block.data()), int(input.size()), int(block.size()), 9)));
    EXPECT_TRUE(ProjectIO::FindLz4Cuts(block.data(), block.size(), input.size(), 16384).empty());
    EXPECT_TRUE(SplitAgrees(block, input.size(), 16384, 4, {}, {}));
}

TEST(Lz4Split, DamagedBlocksAndForeignCutsGetThePlainVerdict) {
    const size_t size = 300000, parts = 16384;
    const std::vector<unsigned char> input = SplitInput(Content::Mixed, size);
    const std::vector<unsigned char> block = JoinedBlock(input, parts);
    const std::vector<ProjectIO::Lz4Cut> cuts = ProjectIO::FindLz4Cuts(block.data(), block.size(), size, parts);
    const std::vector<uint64_t> hashes = ProjectIO::HashLz4Parts(block.data(), block.size(), cuts);
    ASSERT_GT(cuts.size(), 10u);
    // Damage in the first part, in a middle part, right at a cut and in the last bytes; the
    // kept cuts then belong to other bytes.
    const size_t places[] = {0, 5, cuts[4].packed - 1, cuts[4].packed, cuts[4].packed + 2, block.size() / 2,
                             block.size() - 3, block.size() - 1};
    for (size_t at : places) {
        for (unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::vector<unsigned char> damaged = block;
            damaged[at] ^= flip;
            SCOPED_TRACE(testing::Message() << "byte " << at << " ^ " << int(flip));
            SplitAgrees(damaged, size, parts, 4, {}, {});
            SplitAgrees(damaged, size, parts, 4, cuts, hashes);
        }
    }
    // Cut short, and the wrong stated size, with and without the kept cuts.
    for (size_t keep : {block.size() - 1, block.size() - 100, block.size() / 2}) {
        const std::vector<unsigned char> cut(block.begin(), block.begin() + long(keep));
        EXPECT_FALSE(SplitAgrees(cut, size, parts, 4, {}, {})) << keep;
        EXPECT_FALSE(SplitAgrees(cut, size, parts, 4, cuts, hashes)) << keep;
    }
    for (size_t stated : {size - 1, size + 1, size + parts}) {
        EXPECT_FALSE(SplitAgrees(block, stated, parts, 4, {}, {})) << stated;
        EXPECT_FALSE(SplitAgrees(block, stated, parts, 4, cuts, hashes)) << stated;
    }
    // Cuts of another block of the same length, cuts out of order, and hashes that are missing.
    std::vector<ProjectIO::Lz4Cut> shifted = cuts;
    for (ProjectIO::Lz4Cut& cut : shifted) ++cut.packed;
    EXPECT_TRUE(SplitAgrees(block, size, parts, 4, shifted, hashes));
    std::vector<ProjectIO::Lz4Cut> unordered = cuts;
    std::swap(unordered[1], unordered[2]);
    EXPECT_TRUE(SplitAgrees(block, size, parts, 4, unordered, ProjectIO::HashLz4Parts(block.data(), block.size(), unordered)));
    EXPECT_TRUE(SplitAgrees(block, size, parts, 4, cuts, {}));
}

TEST(Lz4Split, SeveralBlocksShareTheThreads) {
    std::vector<std::vector<unsigned char>> inputs, packed, outs;
    std::vector<ProjectIO::Lz4SplitBlock> blocks;
    for (Content content : {Content::Floats, Content::Noise, Content::Mixed}) {
        inputs.push_back(SplitInput(content, 200000 + inputs.size() * 777));
        packed.push_back(JoinedBlock(inputs.back(), 8192));
        outs.emplace_back(inputs.back().size());
    }
    // An empty block and a damaged one among them.
    packed[2][packed[2].size() / 3] ^= 0x5A;
    std::vector<unsigned char> expected;
    const bool damagedDecodes = PlainDecode(packed[2], inputs[2].size(), expected);
    for (size_t i = 0; i < inputs.size(); ++i)
        blocks.push_back({packed[i].data(), packed[i].size(), outs[i].data(), inputs[i].size(), {}, {}});
    const unsigned char emptyBlock = 0;
    blocks.push_back({&emptyBlock, 1, nullptr, 0, {}, {}});
    ProjectIO::DecodeLz4Blocks(blocks, 8192, 5);
    EXPECT_TRUE(blocks[0].ok && outs[0] == inputs[0]);
    EXPECT_TRUE(blocks[1].ok && outs[1] == inputs[1]);
    EXPECT_EQ(blocks[2].ok, damagedDecodes);
    EXPECT_TRUE(blocks[3].ok);
}

}  // namespace
