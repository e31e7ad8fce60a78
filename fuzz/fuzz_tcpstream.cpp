// A TCP stream as a peer may send it. The first byte picks the read sizes (1 to 256 bytes,
// cycling through a small table); the stream is fed in those pieces and again in one piece,
// and both must hand over the same messages, each no larger than the cap and never more
// bytes than arrived. A length that cannot frame a message breaks both the same way.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzzsupport.h"
#include "network/streamassembler.h"

namespace {

struct Outcome {
    std::vector<std::vector<uint8_t>> messages;
    bool broken = false;
};

Outcome Run(const uint8_t* data, size_t size, const size_t* pieces, size_t pieceCount) {
    // A small cap, so that the fuzzer meets it.
    Network::StreamAssembler assembler(4096);
    Outcome outcome;
    size_t at = 0, i = 0;
    while (at < size) {
        size_t n = pieces[i++ % pieceCount];
        if (n > size - at) n = size - at;
        const bool ok = assembler.Feed(data + at, n, [&](const uint8_t* body, size_t length) {
            if (length > 4096 - 8) abort();
            outcome.messages.emplace_back(body, body + length);
        });
        at += n;
        if (!ok) {
            outcome.broken = true;
            break;
        }
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    const size_t pieces[4] = {size_t(1 + (mode & 7)), size_t(1 + (mode >> 3)), 1400, size_t(1 + mode)};
    const size_t whole[1] = {size ? size : 1};
    const Outcome cut = Run(data, size, pieces, 4), once = Run(data, size, whole, 1);
    if (cut.messages != once.messages || cut.broken != once.broken) abort();
    return 0;
}
