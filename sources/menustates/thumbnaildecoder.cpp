/*
 * Turns a thumbnail's stored text into RGBA pixels in two steps: DecodeBase64 rebuilds the encoded
 * bytes, then DecodeImage has stb_image decode them. Both steps reset their output first and
 * report failure as false with an optional reason, so Decode can chain them with && and the first
 * refusal ends the work. Checks run from cheap to costly: text length, PNG chunk lengths, the size
 * in the header, and only then the pixels.
 */
#include "menustates/thumbnaildecoder.h"

#include "kzframework/kzbase64.h"

#include <climits>
#include <cstring>

// Thumbnails are PNG or JPEG; stb_image's other decoders (PNM, PSD, HDR, ...) are left out of
// outside input: the packaged PNM decoder writes past its buffer on some 16-bit files.
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>

namespace Thumbnail {

namespace {

// Returns false in every case, so a caller can record the reason and leave in one statement; a
// null `why` drops the reason.
bool Refuse(std::string* why, const std::string& reason) {
    if (why) *why = reason;
    return false;
}

// stb_image grows its buffer to a PNG chunk's stated length before it reads the chunk: every
// chunk must lie inside the bytes before they reach it.
bool PngChunksFit(const std::string& bytes) {
    static const char k_signature[] = "\x89PNG\r\n\x1a\n";
    if (bytes.size() < 8 || bytes.compare(0, 8, k_signature, 8) != 0) return true;  // not a PNG
    size_t at = 8;
    while (at + 8 <= bytes.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        // Big-endian, and held in 64 bits so that adding 12 cannot wrap even for 0xFFFFFFFF.
        const uint64_t length = (uint64_t(p[0]) << 24) | (uint64_t(p[1]) << 16) | (uint64_t(p[2]) << 8) | p[3];
        // Length, type and checksum take 4 bytes each around the data: a chunk stating 100 bytes
        // needs 112 from `at` on.
        if (length + 12 > bytes.size() - at) return false;
        if (std::memcmp(p + 4, "IEND", 4) == 0) return true;
        at += 12 + length;
    }
    // The bytes ended without an IEND chunk, which counts as not fitting.
    return false;
}

}  // namespace

// After a failure `bytes` may hold what was decoded up to that point, so go by the return value.
bool DecodeBase64(const std::string& text, std::string& bytes, std::string* why) {
    bytes.clear();
    if (text.size() > k_maxTextBytes) return Refuse(why, "the thumbnail text is too long");
    bytes.reserve(text.size() / 4 * 3 + 3);
    uint32_t bits = 0;
    int count = 0;
    int padding = 0;
    for (unsigned char c : text) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = Base64Index(c);
        if (value < 0) return Refuse(why, "the thumbnail text is no Base64");
        if (padding) return Refuse(why, "the thumbnail text has data after its padding");
        // Four 6-bit values make three bytes: "TWFu" gives 19, 22, 5, 46, which is 0x4D616E or
        // "Man".
        bits = (bits << 6) | static_cast<uint32_t>(value);
        if (++count == 4) {
            bytes += static_cast<char>((bits >> 16) & 0xFF);
            bytes += static_cast<char>((bits >> 8) & 0xFF);
            bytes += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    // A single left-over character carries 6 bits, too few for a byte. Padding may be absent, but
    // if present it must complete the group: "==" after two characters, "=" after three, none
    // after a full group.
    if (count == 1 || padding > 2 || (padding && count + padding != 4))
        return Refuse(why, "the thumbnail text ends inside a byte");
    // Two characters hold 12 bits, one byte and 4 spare bits; three hold 18, two bytes and 2 spare
    // bits. The shifts drop the spare ones.
    if (count == 2) {
        bytes += static_cast<char>((bits >> 4) & 0xFF);
    } else if (count == 3) {
        bytes += static_cast<char>((bits >> 10) & 0xFF);
        bytes += static_cast<char>((bits >> 2) & 0xFF);
    }
    return true;
}

bool DecodeImage(const std::string& bytes, Image& image, std::string* why) {
    image = Image{};
    // stb_image takes the length as an int, so a larger size must not reach the cast below.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return Refuse(why, "the thumbnail is empty");
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int size = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!PngChunksFit(bytes)) return Refuse(why, "the thumbnail is damaged: a PNG chunk runs past its end");
    if (!stbi_info_from_memory(data, size, &width, &height, &channels))
        return Refuse(why, std::string("the thumbnail is no picture: ") + stbi_failure_reason());
    if (width <= 0 || height <= 0 || width > k_maxSide || height > k_maxSide)
        return Refuse(why, "the thumbnail is " + std::to_string(width) + " x " + std::to_string(height) +
                               ", larger than " + std::to_string(k_maxSide) + " on a side");
    // The final 4 asks for RGBA whatever the file holds, which the width * height * 4 copy below
    // relies on; `channels` reports the file's own count.
    stbi_uc* pixels = stbi_load_from_memory(data, size, &width, &height, &channels, 4);
    if (!pixels) return Refuse(why, std::string("the thumbnail is damaged: ") + stbi_failure_reason());
    // The header said one size; a decoder that disagrees is not trusted with the buffer.
    if (width <= 0 || height <= 0 || width > k_maxSide || height > k_maxSide) {
        stbi_image_free(pixels);
        return Refuse(why, "the thumbnail changed its size while decoding");
    }
    image.width = width;
    image.height = height;
    image.rgba.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
    stbi_image_free(pixels);
    return true;
}

bool Decode(const std::string& text, Image& image, std::string* why) {
    std::string bytes;
    // Needed here too: DecodeImage does not run when the Base64 step fails, and the caller's old
    // picture would stay.
    image = Image{};
    return DecodeBase64(text, bytes, why) && DecodeImage(bytes, image, why);
}

}  // namespace Thumbnail
