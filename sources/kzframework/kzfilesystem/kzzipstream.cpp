/*
 * Tops up the stream's two 32-bit counters piece by piece, while zlib itself moves the buffer
 * pointers on.
 */
#include "kzframework/kzfilesystem/kzzipstream.h"

#include <algorithm>

namespace KZ {

int RunZlibStream(z_stream& stream, uint64_t inSize, uint64_t outSize, int (*step)(z_streamp, int),
                  uint64_t& unusedOut) {
    constexpr uint64_t k_piece = 1u << 30;
    uint64_t inLeft = inSize, outLeft = outSize;
    int result = Z_OK;
    do {
        if (stream.avail_in == 0 && inLeft) {
            stream.avail_in = static_cast<uInt>(std::min(inLeft, k_piece));
            inLeft -= stream.avail_in;
        }
        if (stream.avail_out == 0 && outLeft) {
            stream.avail_out = static_cast<uInt>(std::min(outLeft, k_piece));
            outLeft -= stream.avail_out;
        }
        result = step(&stream, inLeft == 0 ? Z_FINISH : Z_NO_FLUSH);
        // A buffer error only means a piece ran out while more is waiting to be handed over.
    } while (result == Z_OK ||
             (result == Z_BUF_ERROR && ((stream.avail_in == 0 && inLeft) || (stream.avail_out == 0 && outLeft))));
    // Adds the output never handed over to what zlib was given but left unfilled;
    // ZipReader::OpenFile takes anything but 0 as a damaged entry.
    unusedOut = outLeft + stream.avail_out;
    return result;
}

}  // namespace KZ
