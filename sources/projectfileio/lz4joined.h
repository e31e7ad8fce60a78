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

#include "projectfileio/byterun.h"

namespace ProjectIO {

// Input bytes per piece.
constexpr uint64_t k_lz4PieceBytes = uint64_t(1) << 20;

// Adds the extension bytes of a length whose nibble was 15, read at `position`; false when
// they run past `size`.
bool ReadLz4Length(const unsigned char* data, uint64_t size, uint64_t& position, uint64_t& length);

// Bytes the compressed output of a piece of `bytes` input bytes may take.
uint64_t Lz4PieceBound(uint64_t bytes);
// Marks a piece whose last sequence was not located.
constexpr uint64_t k_lz4LastUnknown = ~uint64_t(0);

// Compresses one piece into `out`; answers the output length, 0 when LZ4 refused. With
// `last`, also says where the piece's last sequence starts: found right after compressing,
// while the piece is still in the worker's cache, so that joining need not walk it again.
uint64_t CompressLz4Piece(const unsigned char* source, uint64_t bytes, unsigned char* out, uint64_t capacity,
                          uint64_t* last = nullptr);
// Where the last sequence of the LZ4 block `data` starts; k_lz4LastUnknown when the block is
// not well formed.
uint64_t FindLastLz4Sequence(const unsigned char* data, uint64_t size);

struct Lz4Piece {
    const unsigned char* data = nullptr;
    uint64_t size = 0;
    // Where its last sequence starts, exactly as CompressLz4Piece reported it (joining trusts
    // a position inside the piece whose literals close it); the pieces whose last sequence
    // is unknown are walked.
    uint64_t last = k_lz4LastUnknown;
};
// Joins the compressed pieces of consecutive parts of one input, in order, into `out`. The
// joined block is never longer than the pieces together. Answers its length; 0 when a piece
// is not a well-formed LZ4 block or `capacity` is too small.
uint64_t JoinLz4Pieces(const std::vector<Lz4Piece>& pieces, unsigned char* out, uint64_t capacity);

// The same join as runs of bytes whose concatenation is the joined block: the pieces' own
// bytes where they stand, and the rewritten tokens held in `tokens`. Nothing is copied, so a
// writer can move the block straight to where it goes. The runs stay valid while the pieces
// and `tokens` are neither changed nor freed. Answers the joined length; 0 as above.
uint64_t PlanLz4Join(const std::vector<Lz4Piece>& pieces, std::vector<ByteRun>& runs, std::vector<unsigned char>& tokens);

}  // namespace ProjectIO
