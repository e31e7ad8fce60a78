#pragma once
// Binary deltas between two byte buffers, as world states travel between the peers of a room.
// A delta starts with 10 (the new buffer follows literally) or 11 (a list of copy, skip and
// insert operations over the old buffer). Both functions keep no state between calls and
// hand over a buffer from malloc, with one NUL byte after the data, that the caller frees.
#include <cstddef>

enum BDeltaResult : int {
    BDeltaOk = 0,
    BDeltaNoMemory = 1,
    BDeltaMalformed = 2,
    // A copy or skip runs past the end of the old buffer.
    BDeltaDoesNotFit = 3,
};

// Computes a delta that turns `oldData` into `newData`. Very different buffers fall back to
// the literal form: the search is capped in work and memory. `delta` and `deltaSize` may be
// null, then the result is discarded. Returns BDeltaOk or BDeltaNoMemory.
int BDeltaDiff(const void* oldData, size_t oldSize, const void* newData, size_t newSize, void** delta,
               size_t* deltaSize);

// Applies `delta` to `oldData`. Never reads outside either buffer; on failure `output` is
// null and `outputSize` 0.
int BDeltaPatch(const void* oldData, size_t oldSize, const void* delta, size_t deltaSize, void** output,
                size_t* outputSize);
