#pragma once
// A library thumbnail from its stored text: Base64, then an encoded picture (PNG or JPEG)
// decoded to 8-bit RGBA. Outside input: the text and the
// picture's own size are checked before anything is decoded or allocated.
#include <cstdint>
#include <string>
#include <vector>

namespace Thumbnail {

// Longest text taken (a 512 x 512 PNG needs far less).
constexpr size_t k_maxTextBytes = 8u << 20;
// Largest side of a picture decoded; larger ones keep the placeholder.
constexpr int32_t k_maxSide = 1024;

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4, rows top first
};

// Strict Base64: the alphabet, "=" padding at the end only, line breaks and spaces ignored.
// False (and `why` says so) for any other byte, misplaced padding or a text too long.
bool DecodeBase64(const std::string& text, std::string& bytes, std::string* why = nullptr);
// Measures the picture first: unknown formats, sides above k_maxSide and damaged data are
// refused; `image` is then left empty.
bool DecodeImage(const std::string& bytes, Image& image, std::string* why = nullptr);
// Both steps.
bool Decode(const std::string& text, Image& image, std::string* why = nullptr);

}  // namespace Thumbnail
