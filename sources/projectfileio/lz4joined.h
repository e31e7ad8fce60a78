#pragma once
// One LZ4 block made of pieces compressed apart, so that a large block compresses on every
// core yet stays the single LZ4 block that every reader of the container decodes.
//
// Each piece of the input is compressed as an LZ4 block of its own. A block ends in a
// sequence of literals without a match; joining moves those closing literals into the first
// sequence of the next piece. Matches of a piece only reach back inside that piece, so their
// offsets hold in the joined block, and the end-of-block rules hold because the last piece
// ends the joined block as it ended its own.
#include <cstdint>
#include <vector>

namespace ProjectIO {

// Input bytes per piece.
constexpr uint64_t k_lz4PieceBytes = uint64_t(1) << 20;

// Bytes the compressed output of a piece of `bytes` input bytes may take.
uint64_t Lz4PieceBound(uint64_t bytes);
// Compresses one piece into `out`; answers the output length, 0 when LZ4 refused.
uint64_t CompressLz4Piece(const unsigned char* source, uint64_t bytes, unsigned char* out, uint64_t capacity);

struct Lz4Piece {
    const unsigned char* data = nullptr;
    uint64_t size = 0;
};
// Joins the compressed pieces of consecutive parts of one input, in order, into `out`. The
// joined block is never longer than the pieces together. Answers its length; 0 when a piece
// is not a well-formed LZ4 block or `capacity` is too small.
uint64_t JoinLz4Pieces(const std::vector<Lz4Piece>& pieces, unsigned char* out, uint64_t capacity);

}  // namespace ProjectIO
