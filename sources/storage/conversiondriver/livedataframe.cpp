/*
 * Checks the channel list of a pushed frame and copies its bytes into a new raster. The copy
 * repeats the check itself, so an unusable list yields an invalid raster instead of a write
 * outside a voxel. A complete list in order is copied in one go; other lists are spread sample by
 * sample.
 */
#include "storage/conversiondriver/livedataframe.h"

#include <cstring>
#include <set>

namespace Conversion {

std::string CheckChannelList(const std::vector<int>& channels, int projectChannels) {
    if (channels.empty()) return "the channel list is empty";
    if (int(channels.size()) > projectChannels)
        return "the channel list names " + std::to_string(channels.size()) + " channels; the project has " +
               std::to_string(projectChannels);
    std::set<int> seen;
    for (int c : channels) {
        if (c < 0 || c >= projectChannels)
            return "channel " + std::to_string(c) + " is not one of the project's " + std::to_string(projectChannels) +
                   " channels";
        if (!seen.insert(c).second) return "channel " + std::to_string(c) + " is listed twice";
    }
    return {};
}

Raster CopyDataFrame(const unsigned char* data, const glm::ivec3& size, const std::vector<int>& channels,
                     RasterDataTypes::DataType type, int projectChannels) {
    if (!data || projectChannels < 1 || !CheckChannelList(channels, projectChannels).empty()) return Raster();
    Raster raster = Raster::ConstructEmpty(type, size);
    if (!raster.Valid()) return Raster();
    bool inOrder = int(channels.size()) == projectChannels;
    for (size_t j = 0; j < channels.size() && inOrder; ++j) inOrder = channels[j] == int(j);
    if (inOrder) {
        // Reads GetDataSize() bytes, so data must hold that many, row padding included.
        std::memcpy(raster.GetBuffer().get(), data, raster.GetDataSize());
        return raster;
    }
    const size_t P = raster.GetBytesPerVoxel();
    // Bytes per sample: a voxel of 8 bytes with 4 channels gives 2.
    const size_t w = P / size_t(projectChannels);
    if (w * size_t(projectChannels) != P || (w != 1 && w != 2 && w != 4)) return Raster();
    const size_t k = channels.size();
    const unsigned char* source = data;
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) {
            unsigned char* line = raster.GetScanLinePtr(y, z);
            // The source runs on across row ends, while the target line is looked up for each row.
            // With channels {2, 0}, P = 8 and w = 2, voxel 1 gets its first sample at byte 12 and
            // its second at byte 8.
            for (int x = 0; x < size.x; ++x, source += k * w)
                for (size_t j = 0; j < k; ++j) std::memcpy(line + size_t(x) * P + size_t(channels[j]) * w, source + j * w, w);
        }
    return raster;
}

}  // namespace Conversion
