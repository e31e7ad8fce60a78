// Reads arbitrary bytes as the splash screen's PNG picture: damaged files, other formats and
// sizes are refused without a fault.
#include <cstdint>
#include <string>

#include "application/frame/splashimage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SplashImage image;
    std::string why;
    if (DecodeSplashImage(data, size, image, &why) == SplashImageResult::Ok) {
        // The rows the window is given lie wholly inside the buffer.
        const size_t rows = image.stride * static_cast<size_t>(image.height);
        if (rows != image.pixels.size() || image.stride < static_cast<size_t>(image.width) * image.bytesPerPixel)
            __builtin_trap();
    }
    return 0;
}
