#pragma once
// The pictures a slide shows: read from a PNG file (rows bottom first) and padded to the
// display's 3:2 shape. Pictures come from the library, from cards and from the session, so a
// file that does not decode, or whose size is nothing a display can hold, is refused.
#include <filesystem>
#include <string>

#include <glm/vec2.hpp>

class Raster;

namespace SlidePicture {

// A side longer than this, or more pixels than k_maxPixels, is refused before decoding.
constexpr int k_maxSide = 8192;
constexpr long long k_maxPixels = 16ll << 20;

struct Placement {
    glm::ivec2 padded{0};
    glm::ivec2 offset{0};
};

// The 3:2 raster a w x h picture is placed in and where; false for an empty picture or a
// padded size beyond the limits.
bool ThreeByTwo(int width, int height, Placement& placement);

// The picture of a PNG file, flipped to rows bottom first; an invalid raster (with the reason)
// when it cannot be decoded or is too large.
Raster Read(const std::filesystem::path& file, std::string& reason);

// The picture centred in a new zeroed raster of the 3:2 size; invalid when refused.
Raster PadToThreeByTwo(const Raster& picture);

}  // namespace SlidePicture
