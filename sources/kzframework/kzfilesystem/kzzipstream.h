#pragma once
// One zlib stream run over buffers larger than zlib's 32-bit counters.
#include <cstdint>

#include <zlib.h>

namespace KZ {

// Feeds `inSize` input bytes and `outSize` output bytes to `step` (inflate or deflate) in
// pieces of at most 1 GiB, finishing once the last input piece is in. The stream's next_in
// and next_out must already point at the buffers. Returns zlib's last result; `unusedOut`
// gets the output bytes left over.
int RunZlibStream(z_stream& stream, uint64_t inSize, uint64_t outSize, int (*step)(z_streamp, int),
                  uint64_t& unusedOut);

}  // namespace KZ
