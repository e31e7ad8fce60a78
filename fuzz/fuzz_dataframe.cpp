// What a host hands the live project builder with a data frame: a size, a channel list,
// voxel bytes and a 4x4 placement. Copies the voxels into a raster, bounds the placement and
// samples the frame into a small block, whatever the numbers say.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "storage/conversiondriver/fragmentgeometry.h"
#include "storage/conversiondriver/livedataframe.h"
#include "voxels/projectsampletypes.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    // Header: 3 size bytes, a channel count byte, a type byte, up to 4 channel bytes, then
    // 16 floats of the placement; the rest are voxels.
    constexpr size_t k_header = 3 + 1 + 1 + 4 + 64;
    if (size < k_header) return 0;
    const glm::ivec3 frameSize(data[0] % 17, data[1] % 17, data[2] % 9);
    const int listed = data[3] % 6;
    const int projectChannels = 1 + data[4] % 4;
    const int sampleType = (data[4] / 4) % 5;  // UINT8, UINT16, UINT32, HALF_FLOAT, FLOAT
    std::vector<int> channels;
    for (int i = 0; i < listed && i < 4; ++i) channels.push_back(int(int8_t(data[5 + i])) % 6);
    glm::mat4 placement;
    std::memcpy(&placement[0][0], data + 9, 64);
    const uint8_t* voxels = data + k_header;
    const size_t voxelBytes = size - k_header;

    const auto type = ProjectIO::DataTypeAndChannelToRasterType(ProjectIO::DataType(sampleType),
                                                                ProjectIO::Channels(projectChannels));
    // The caller promises this many bytes; only frames the input really holds are copied.
    const uint64_t needed = Raster::ComputeDataSize(type, frameSize);
    Conversion::CheckChannelList(channels, projectChannels);
    if (needed == 0 || needed > voxelBytes) return 0;
    const Raster frame = Conversion::CopyDataFrame(voxels, frameSize, channels, type, projectChannels);
    if (!frame.Valid()) return 0;

    const glm::ivec3 extent(16, 16, 8);
    const Conversion::VoxelBox box = Conversion::FragmentBounds(placement, frame.GetSize(), extent);
    if (box.IsEmpty()) return 0;
    Raster block = Raster::ConstructEmpty(type, extent);
    Conversion::ResampleFragment(block, glm::ivec3(0), box.m_min, box.m_max, frame, placement);
    return 0;
}
