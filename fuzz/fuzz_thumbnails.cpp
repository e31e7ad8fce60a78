// Library thumbnail texts as they may arrive in an index file another program wrote: strict
// Base64, then the picture measured and decoded. A text that decodes gives exactly
// width x height RGBA texels within the size limit; its bytes, encoded again, decode to the
// same picture. Nothing else may crash, hang or allocate past the limits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kzframework/kzcommon.h"
#include "menustates/thumbnaildecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Thumbnail::Image image;
    std::string why;
    if (!Thumbnail::Decode(text, image, &why)) {
        if (why.empty() || !image.rgba.empty()) std::abort();
    } else {
        if (image.width <= 0 || image.height <= 0 || image.width > Thumbnail::k_maxSide ||
            image.height > Thumbnail::k_maxSide ||
            image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
            std::abort();
        std::string bytes;
        if (!Thumbnail::DecodeBase64(text, bytes)) std::abort();
        Thumbnail::Image again;
        const std::string encoded = Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                 static_cast<unsigned>(bytes.size()));
        if (!Thumbnail::Decode(encoded, again) || again.rgba != image.rgba) std::abort();
    }
    // The raw bytes as a picture too (a text that is no Base64 still exercises the decoder).
    Thumbnail::Image raw;
    if (Thumbnail::DecodeImage(text, raw, &why) &&
        raw.rgba.size() != static_cast<size_t>(raw.width) * raw.height * 4)
        std::abort();
    return 0;
}
