#include "projectfileio/lz4joined.h"

#include <lz4.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace ProjectIO {
namespace {

// Collects the joined block as runs: bytes of the pieces by reference, tokens by value.
struct Output {
    std::vector<ByteRun>& runs;
    std::vector<unsigned char>& tokens;
    uint64_t position = 0;
    // Runs into `tokens` hold their offset until the tokens stop growing.
    std::vector<std::pair<size_t, uint64_t>> tokenRuns;

    void Bytes(const unsigned char* source, uint64_t count) {
        if (count == 0) return;
        runs.push_back({source, count});
        position += count;
    }
    // The token of a sequence with `literals` literals and the match nibble of `token`,
    // then the literal length's extension bytes.
    void Token(uint64_t literals, unsigned char token) {
        const uint64_t first = tokens.size();
        tokens.push_back(static_cast<unsigned char>((std::min<uint64_t>(literals, 15) << 4) | (token & 15)));
        if (literals >= 15) {
            uint64_t rest = literals - 15;
            for (; rest >= 255; rest -= 255) tokens.push_back(255);
            tokens.push_back(static_cast<unsigned char>(rest));
        }
        tokenRuns.emplace_back(runs.size(), first);
        runs.push_back({nullptr, tokens.size() - first});
        position += tokens.size() - first;
    }
    void Settle() {
        for (const auto& [run, offset] : tokenRuns) runs[run].data = tokens.data() + offset;
    }
};


// Reads the literal part of the sequence at `position`: its token, the literals' start and
// count. False when they run past the end.
bool ReadLiterals(const Lz4Piece& piece, uint64_t& position, unsigned char& token, uint64_t& start, uint64_t& count) {
    if (position >= piece.size) return false;
    token = piece.data[position++];
    count = token >> 4;
    if (count == 15 && !ReadLz4Length(piece.data, piece.size, position, count)) return false;
    if (count > piece.size - position) return false;
    start = position;
    position += count;
    return true;
}

// Skips the match part (offset and length extension) of a sequence with `token`.
bool SkipMatch(const Lz4Piece& piece, uint64_t& position, unsigned char token) {
    if (piece.size - position < 2) return false;
    position += 2;
    uint64_t length = token & 15;
    return length != 15 || ReadLz4Length(piece.data, piece.size, position, length);
}

}  // namespace

bool ReadLz4Length(const unsigned char* data, uint64_t size, uint64_t& position, uint64_t& length) {
    unsigned char b = 0;
    do {
        if (position >= size) return false;
        b = data[position++];
        length += b;
    } while (b == 255);
    return true;
}

uint64_t Lz4PieceBound(uint64_t bytes) {
    return bytes > uint64_t(LZ4_MAX_INPUT_SIZE) ? 0 : uint64_t(LZ4_compressBound(int(bytes)));
}

uint64_t CompressLz4Piece(const unsigned char* source, uint64_t bytes, unsigned char* out, uint64_t capacity,
                          uint64_t* last) {
    if (last) *last = k_lz4LastUnknown;
    if (bytes == 0 || bytes > uint64_t(LZ4_MAX_INPUT_SIZE)) return 0;
    const int written = LZ4_compress_default(reinterpret_cast<const char*>(source), reinterpret_cast<char*>(out),
                                             int(bytes), int(std::min<uint64_t>(capacity, INT_MAX)));
    if (written <= 0) return 0;
    if (last) *last = FindLastLz4Sequence(out, uint64_t(written));
    return uint64_t(written);
}

uint64_t FindLastLz4Sequence(const unsigned char* data, uint64_t size) {
    // One pass over the tokens, with the lengths' bounds checked as they are read: this runs
    // for every piece (tens of thousands of sequences each), so each step is a short chain of
    // loads and adds. Match lengths of 15 or more are as common as not in sample data: their
    // extension byte is stepped over without a branch, and only a length that needs more than
    // one byte takes the slow way.
    const unsigned char* p = data;
    const unsigned char* const end = data + size;
    while (p < end) {
        const unsigned char* const sequence = p;
        const unsigned token = *p++;
        uint64_t literals = token >> 4;
        if (__builtin_expect(literals == 15, 0)) {
            unsigned b = 255;
            while (b == 255) {
                if (p == end) return k_lz4LastUnknown;
                b = *p++;
                literals += b;
            }
        }
        if (literals >= uint64_t(end - p)) return literals == uint64_t(end - p) ? uint64_t(sequence - data) : k_lz4LastUnknown;
        p += literals;
        // A match follows: its offset, the extension byte when its nibble is 15, and at least
        // one byte more (the next token, or the extension's next byte).
        if (end - p < 3) return k_lz4LastUnknown;
        const unsigned extended = (token & 15) == 15;
        const unsigned first = p[2];
        p += 2 + extended;
        if (__builtin_expect(extended & (first == 255), 0)) {
            unsigned b = 255;
            while (b == 255) {
                if (p == end) return k_lz4LastUnknown;
                b = *p++;
            }
        }
    }
    return k_lz4LastUnknown;
}

uint64_t JoinLz4Pieces(const std::vector<Lz4Piece>& pieces, unsigned char* out, uint64_t capacity) {
    std::vector<ByteRun> runs;
    std::vector<unsigned char> tokens;
    const uint64_t length = PlanLz4Join(pieces, runs, tokens);
    if (length == 0 || length > capacity) return 0;
    for (const ByteRun& run : runs) {
        std::memcpy(out, run.data, run.size);
        out += run.size;
    }
    return length;
}

uint64_t PlanLz4Join(const std::vector<Lz4Piece>& pieces, std::vector<ByteRun>& runs, std::vector<unsigned char>& tokens) {
    runs.clear();
    tokens.clear();
    Output output{runs, tokens, 0, {}};
    // The literals that close the pieces so far, still to be written.
    std::vector<Lz4Piece> pending;
    uint64_t pendingCount = 0;
    for (const Lz4Piece& piece : pieces) {
        if (!piece.data || piece.size == 0) return 0;
        uint64_t position = 0;
        unsigned char token = 0;
        uint64_t start = 0;
        uint64_t count = 0;
        if (!ReadLiterals(piece, position, token, start, count)) return 0;
        if (position == piece.size) {
            // The piece is nothing but literals: they join the pending ones.
            pending.push_back({piece.data + start, count});
            pendingCount += count;
            continue;
        }
        // The first sequence takes the pending literals in front of its own.
        output.Token(pendingCount + count, token);
        for (const Lz4Piece& literals : pending) output.Bytes(literals.data, literals.size);
        output.Bytes(piece.data + start, count);
        pending.clear();
        pendingCount = 0;
        // Its match and every later sequence but the last go over as they are.
        const uint64_t rest = position;
        if (!SkipMatch(piece, position, token)) return 0;
        // A last sequence the compressor located is taken when its literals close the piece.
        if (piece.last != k_lz4LastUnknown && piece.last >= position && piece.last < piece.size) {
            uint64_t at = piece.last;
            if (ReadLiterals(piece, at, token, start, count) && at == piece.size) {
                output.Bytes(piece.data + rest, piece.last - rest);
                pending.push_back({piece.data + start, count});
                pendingCount = count;
                continue;
            }
        }
        for (;;) {
            const uint64_t sequence = position;
            if (!ReadLiterals(piece, position, token, start, count)) return 0;
            if (position == piece.size) {
                output.Bytes(piece.data + rest, sequence - rest);
                pending.push_back({piece.data + start, count});
                pendingCount = count;
                break;
            }
            if (!SkipMatch(piece, position, token)) return 0;
        }
    }
    if (pending.empty()) return 0;
    output.Token(pendingCount, 0);
    for (const Lz4Piece& literals : pending) output.Bytes(literals.data, literals.size);
    output.Settle();
    return output.position;
}

}  // namespace ProjectIO
