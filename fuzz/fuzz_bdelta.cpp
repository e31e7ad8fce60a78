// Binary deltas as a peer may send them. The first two bytes give the old buffer's length;
// the old buffer and then the delta follow. The patch must stay inside both buffers and its
// output can never be longer than the old buffer plus the delta. The same bytes then go
// through the diff as a new buffer, which must patch back exactly.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzzsupport.h"
#include "multiplayer/bdelta.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    if (size < 2) return 0;
    size_t oldSize = data[0] | (size_t(data[1]) << 8);
    data += 2;
    size -= 2;
    if (oldSize > size) oldSize = size;
    const uint8_t* old = data;
    const uint8_t* delta = data + oldSize;
    const size_t deltaSize = size - oldSize;

    void* out = nullptr;
    size_t outSize = 0;
    const int code = BDeltaPatch(old, oldSize, delta, deltaSize, &out, &outSize);
    if (code == BDeltaOk) {
        if (!out || outSize > oldSize + deltaSize || static_cast<uint8_t*>(out)[outSize] != 0) abort();
    } else if (out || outSize != 0 || code < BDeltaNoMemory || code > BDeltaDoesNotFit) {
        abort();
    }
    std::free(out);

    void* diff = nullptr;
    size_t diffSize = 0;
    if (BDeltaDiff(old, oldSize, delta, deltaSize, &diff, &diffSize) != BDeltaOk || diffSize > deltaSize + 1) abort();
    void* rebuilt = nullptr;
    size_t rebuiltSize = 0;
    if (BDeltaPatch(old, oldSize, diff, diffSize, &rebuilt, &rebuiltSize) != BDeltaOk || rebuiltSize != deltaSize ||
        (deltaSize && std::memcmp(rebuilt, delta, deltaSize) != 0))
        abort();
    std::free(diff);
    std::free(rebuilt);
    return 0;
}
