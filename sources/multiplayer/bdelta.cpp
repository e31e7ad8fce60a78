#include "multiplayer/bdelta.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "kzframework/kzassert.h"

namespace {

constexpr uint8_t k_literal = 10;
constexpr uint8_t k_operations = 11;
enum Code : uint8_t { Copy = 1, Skip = 2, Insert = 3 };
constexpr uint32_t k_invalid = UINT32_MAX;
// The edit search keeps every row of furthest points: D² / 2 values. Beyond these bounds the
// buffers differ so much that the literal form is about as short and far cheaper.
constexpr uint64_t k_maxStoredValues = uint64_t(1) << 23;  // 32 MiB
constexpr uint64_t k_baseWork = uint64_t(1) << 20;
constexpr uint64_t k_workPerByte = 8;

// A malloc'd byte buffer that doubles from 16 bytes and keeps room for a closing NUL.
class Output {
public:
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output() { std::free(m_data); }
    void Clear() {
        std::free(m_data);
        m_data = nullptr;
        m_size = m_capacity = 0;
    }
    bool Append(const uint8_t* data, size_t size) {
        if (!Reserve(size)) return false;
        if (size) std::memcpy(m_data + m_size, data, size);
        m_size += size;
        return true;
    }
    bool Push(uint8_t byte) { return Append(&byte, 1); }
    size_t Size() const { return m_size; }
    const uint8_t* Data() const { return m_data; }
    // Hands the buffer over, NUL-terminated.
    void Release(void** data, size_t* size) {
        if (!m_data && !Reserve(0)) return;
        m_data[m_size] = 0;
        if (data) {
            *data = m_data;
            m_data = nullptr;
        }
        if (size) *size = m_size;
    }

private:
    bool Reserve(size_t extra) {
        if (extra > SIZE_MAX / 2 - m_size) return false;
        const size_t needed = m_size + extra + 1;
        if (m_data && needed <= m_capacity) return true;
        size_t capacity = m_capacity ? m_capacity : 17;
        while (capacity < needed) capacity = (capacity - 1) * 2 + 1;
        auto* grown = static_cast<uint8_t*>(std::realloc(m_data, capacity));
        if (!grown) return false;
        m_data = grown;
        m_capacity = capacity;
        return true;
    }
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

void Fail(void** data, size_t* size) {
    if (data) *data = nullptr;
    if (size) *size = 0;
}

int LengthBytes(uint32_t length) {
    if (length == 1) return 0;
    if (length <= 0xFF) return 1;
    if (length <= 0xFFFF) return 2;
    if (length <= 0xFFFFFF) return 3;
    return 4;
}

bool EmitOperation(Output& out, Code code, uint32_t length, const uint8_t* inserted = nullptr) {
    const int n = LengthBytes(length);
    uint8_t head[5] = {static_cast<uint8_t>(code | (n << 2))};
    for (int i = 0; i < n; ++i) head[1 + i] = static_cast<uint8_t>(length >> (8 * (n - 1 - i)));
    return out.Append(head, 1 + n) && (code != Insert || out.Append(inserted, length));
}

bool Literal(const uint8_t* data, size_t size, void** delta, size_t* deltaSize) {
    Output out;
    if (!out.Push(k_literal) || !out.Append(data, size)) return false;
    out.Release(delta, deltaSize);
    return true;
}

// A copy of old bytes, then the old bytes skipped and the new bytes inserted before the next copy.
struct Piece {
    uint32_t copy, skip, insert;
    // Where the copy ends in the new buffer: the inserted bytes start there.
    uint32_t newEnd;
};

uint64_t Header(uint32_t length) { return length ? 1 + LengthBytes(length) : 0; }
uint64_t Cost(const Piece& p) { return Header(p.skip) + Header(p.insert) + p.insert; }

// The operation list of an edit script of the new buffer `b` (`m` bytes); false when it would
// not be shorter than the literal form. The script's edits between two copies become one skip
// and one insert, and a copy too short to pay for its own operation joins the edits around it:
// the same rebuilt buffer from fewer operation bytes.
bool EmitPieces(const std::vector<Piece>& pieces, const uint8_t* b, uint32_t m, Output& out) {
    std::vector<Piece> merged{pieces[0]};
    for (size_t i = 1; i < pieces.size(); ++i) {
        Piece& last = merged.back();
        const Piece& next = pieces[i];
        const Piece joined{last.copy, last.skip + next.copy + next.skip, last.insert + next.copy + next.insert, last.newEnd};
        if (Cost(joined) < Cost(last) + Header(next.copy) + Cost(next))
            last = joined;
        else
            merged.push_back(next);
    }
    if (!out.Push(k_operations)) return false;
    for (size_t i = 0; i < merged.size(); ++i) {
        const Piece& piece = merged[i];
        bool ok = !piece.copy || EmitOperation(out, Copy, piece.copy);
        // A trailing skip is dropped: old bytes left unread do not matter to the patch.
        if (piece.skip && (piece.insert || i + 1 < merged.size())) ok = ok && EmitOperation(out, Skip, piece.skip);
        if (piece.insert) ok = ok && EmitOperation(out, Insert, piece.insert, b + piece.newEnd);
        if (!ok || out.Size() > m) return false;
    }
    return true;
}

// Buffers of one size whose bytes were overwritten in place (fixed-layout records such as a
// world state): byte i against byte i, in one pass. No search can do better unless bytes
// moved, which the caller judges by the result's size.
std::vector<Piece> InPlacePieces(const uint8_t* a, const uint8_t* b, uint32_t n) {
    uint32_t x = 0;
    while (x < n && a[x] == b[x]) ++x;
    std::vector<Piece> pieces{Piece{x, 0, 0, x}};
    while (x < n) {
        uint32_t changed = 0;
        while (x < n && a[x] != b[x]) ++x, ++changed;
        pieces.back().skip += changed;
        pieces.back().insert += changed;
        uint32_t same = 0;
        while (x < n && a[x] == b[x]) ++x, ++same;
        if (same) pieces.push_back(Piece{same, 0, 0, x});
    }
    return pieces;
}

// Myers' greedy forward search, keeping every row of furthest-reaching points so that the
// path can be walked back. Points never leave the grid: a step that would pass the end of
// either buffer is not taken.
class EditSearch {
public:
    EditSearch(const uint8_t* a, uint32_t n, const uint8_t* b, uint32_t m) : m_a(a), m_b(b), m_n(n), m_m(m) {}
    ~EditSearch() { std::free(m_rows); }

    // False when the script is too costly to find; the caller then uses the literal form.
    bool Run() {
        const uint64_t budget = k_baseWork + k_workPerByte * (uint64_t(m_n) + m_m);
        uint64_t work = 0;
        if (!Grow(1)) return false;
        m_rows[0] = Snake(0, 0);
        if (m_rows[0] >= m_n && m_rows[0] >= m_m) return true;
        for (uint32_t d = 1;; ++d) {
            const uint64_t end = Index(d + 1, -int64_t(d) - 1);
            if (end > k_maxStoredValues || !Grow(end)) return false;
            work += d + 1;
            for (int64_t k = -int64_t(d); k <= int64_t(d); k += 2) {
                bool down = false;
                uint32_t x = Start(d, k, down);
                if (x != k_invalid) {
                    const uint32_t before = x;
                    x = Snake(x, uint32_t(x - k));
                    work += x - before;
                    if (x >= m_n && uint64_t(x - k) >= m_m) {
                        At(d, k) = x;
                        m_distance = d;
                        m_diagonal = k;
                        return true;
                    }
                }
                At(d, k) = x;
            }
            if (work > budget) return false;
        }
    }

    // The edit script as pieces: a copy, then the skipped and inserted bytes up to the next copy.
    std::vector<Piece> Pieces() {
        std::vector<bool> down(m_distance);
        int64_t k = m_diagonal;
        for (uint32_t d = m_distance; d >= 1; --d) {
            bool step = false;
            Start(d, k, step);
            down[d - 1] = step;
            k += step ? 1 : -1;
        }
        std::vector<Piece> pieces{Piece{m_rows[0], 0, 0, m_rows[0]}};
        uint32_t y = m_rows[0];
        k = 0;
        for (uint32_t d = 1; d <= m_distance; ++d) {
            const bool step = down[d - 1];
            const uint32_t previous = At(d - 1, k);
            k += step ? -1 : 1;
            const uint32_t snake = At(d, k) - previous - (step ? 0 : 1);
            if (step) {
                ++pieces.back().insert;
                ++y;
            } else {
                ++pieces.back().skip;
            }
            if (snake > 0) {
                y += snake;
                pieces.push_back(Piece{snake, 0, 0, y});
            }
        }
        return pieces;
    }

private:
    static uint64_t Index(uint64_t d, int64_t k) { return d * (d + 1) / 2 + uint64_t((k + int64_t(d)) / 2); }
    uint32_t& At(uint32_t d, int64_t k) { return m_rows[Index(d, k)]; }

    // The point row d starts from on diagonal k, before its snake, and the step that led there.
    uint32_t Start(uint32_t d, int64_t k, bool& down) {
        const uint32_t left = k > -int64_t(d) ? At(d - 1, k - 1) : k_invalid;
        const uint32_t up = k < int64_t(d) ? At(d - 1, k + 1) : k_invalid;
        const bool canRight = left != k_invalid && left < m_n;
        const bool canDown = up != k_invalid && uint64_t(up - (k + 1)) < m_m;
        if (!canRight && !canDown) return k_invalid;
        down = canRight && canDown ? left < up : canDown;
        return down ? up : left + 1;
    }

    uint32_t Snake(uint32_t x, uint32_t y) const {
        while (x + 8 <= m_n && y + 8 <= m_m) {
            uint64_t a, b;
            std::memcpy(&a, m_a + x, 8);
            std::memcpy(&b, m_b + y, 8);
            if (a != b) break;
            x += 8;
            y += 8;
        }
        while (x < m_n && y < m_m && m_a[x] == m_b[y]) {
            ++x;
            ++y;
        }
        return x;
    }

    bool Grow(uint64_t values) {
        if (values <= m_capacity) return true;
        uint64_t capacity = m_capacity ? m_capacity : 16;
        while (capacity < values) capacity *= 2;
        auto* grown = static_cast<uint32_t*>(std::realloc(m_rows, capacity * sizeof(uint32_t)));
        if (!grown) return false;
        m_rows = grown;
        m_capacity = capacity;
        return true;
    }

    const uint8_t* m_a;
    const uint8_t* m_b;
    uint32_t m_n, m_m;
    uint32_t* m_rows = nullptr;
    uint64_t m_capacity = 0;
    uint32_t m_distance = 0;
    int64_t m_diagonal = 0;
};

}  // namespace

int BDeltaPatch(const void* oldData, size_t oldSize, const void* delta, size_t deltaSize, void** output,
                size_t* outputSize) {
    Fail(output, outputSize);
    const auto* d = static_cast<const uint8_t*>(delta);
    const auto* old = static_cast<const uint8_t*>(oldData);
    if (!d || deltaSize == 0) return BDeltaMalformed;
    Output out;
    if (d[0] == k_literal) {
        if (!out.Append(d + 1, deltaSize - 1)) return BDeltaNoMemory;
        out.Release(output, outputSize);
        return BDeltaOk;
    }
    if (d[0] != k_operations) return BDeltaMalformed;
    size_t at = 1, oldAt = 0;
    while (at < deltaSize) {
        const uint8_t head = d[at++];
        const int code = head & 3, n = head >> 2;
        if (code == 0 || n > 4) return BDeltaMalformed;
        if (deltaSize - at < size_t(n)) return BDeltaMalformed;
        size_t length = n == 0 ? 1 : 0;
        for (int i = 0; i < n; ++i) length = (length << 8) | d[at++];
        if (code == Insert) {
            if (deltaSize - at < length) return BDeltaMalformed;
            if (!out.Append(d + at, length)) return BDeltaNoMemory;
            at += length;
            continue;
        }
        if (oldSize - oldAt < length) return BDeltaDoesNotFit;
        if (code == Copy && !out.Append(old + oldAt, length)) return BDeltaNoMemory;
        oldAt += length;
    }
    out.Release(output, outputSize);
    return BDeltaOk;
}

int BDeltaDiff(const void* oldData, size_t oldSize, const void* newData, size_t newSize, void** delta,
               size_t* deltaSize) {
    Fail(delta, deltaSize);
    const auto* a = static_cast<const uint8_t*>(oldData);
    const auto* b = static_cast<const uint8_t*>(newData);
    const bool searchable = newSize > 0 && oldSize < 0x7FFFFFFEu && newSize < 0x7FFFFFFEu - oldSize;
    Output ops;
    bool haveOps = false;
    if (searchable && oldSize == newSize) {
        // Most changes of a fixed layout overwrite bytes in place; when that script is short
        // the quadratic search is not worth its time.
        haveOps = EmitPieces(InPlacePieces(a, b, uint32_t(newSize)), b, uint32_t(newSize), ops) &&
                  ops.Size() <= newSize / 4;
        if (!haveOps) ops.Clear();
    }
    if (searchable && !haveOps) {
        EditSearch search(a, uint32_t(oldSize), b, uint32_t(newSize));
        haveOps = search.Run() && EmitPieces(search.Pieces(), b, uint32_t(newSize), ops);
    }
    if (haveOps) {
        void* rebuilt = nullptr;
        size_t rebuiltSize = 0;
        const int result = BDeltaPatch(a, oldSize, ops.Data(), ops.Size(), &rebuilt, &rebuiltSize);
        if (result == BDeltaNoMemory) return BDeltaNoMemory;
        const bool same = result == BDeltaOk && rebuiltSize == newSize && std::memcmp(rebuilt, b, newSize) == 0;
        std::free(rebuilt);
        QVASSERT(same, "The binary delta does not rebuild the new buffer");
        if (same) {
            ops.Release(delta, deltaSize);
            return BDeltaOk;
        }
    }
    if (!Literal(b, newSize, delta, deltaSize)) return BDeltaNoMemory;
    return BDeltaOk;
}
