#pragma once
// A run of bytes held elsewhere: a record's payload can be handed to the store as several
// runs, so that it is copied once, straight to where it is written.
#include <cstdint>

namespace ProjectIO {

struct ByteRun {
    const unsigned char* data = nullptr;
    uint64_t size = 0;
};

}  // namespace ProjectIO
