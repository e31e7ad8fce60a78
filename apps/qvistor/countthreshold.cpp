#include "apps/qvistor/countthreshold.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <glm/vec4.hpp>

#include "volume/octreedriver/analysispasses.h"
#include "voxels/raster.h"
#include "projectfileio/blockticket.h"
#include "projectfileio/project.h"

namespace QvApp {
namespace {

constexpr int k_bins = 256;
constexpr auto k_blockWait = std::chrono::seconds(30);

// Sample `i` of a scan line as a fraction of its type's range (floats as they are).
float Sample(const unsigned char* line, size_t i, ProjectIO::DataType type) {
    switch (type) {
        case ProjectIO::UINT8:
            return float(line[i]) / 255.0f;
        case ProjectIO::UINT16: {
            uint16_t v;
            std::memcpy(&v, line + i * 2, 2);
            return float(v) / 65535.0f;
        }
        case ProjectIO::UINT32: {
            uint32_t v;
            std::memcpy(&v, line + i * 4, 4);
            return float(double(v) / double(std::numeric_limits<uint32_t>::max()));
        }
        default: {
            float v;
            std::memcpy(&v, line + i * 4, 4);
            return v;
        }
    }
}

}  // namespace

KZ::Result<float> AutomaticCountThreshold(ProjectIO::Project& store, int channel) {
    const ProjectIO::DataType type = store.GetDataType();
    const int channels = int(store.GetChannelCount());
    // Half floats are not read here: their projects need --threshold.
    if (type == ProjectIO::HALF_FLOAT || channel < 0 || channel >= channels)
        return KZ::Status::NotSupported("no automatic threshold for this project's samples; give --threshold");
    const ProjectIO::BlockTicket ticket = store.RequestBlock(0, 0);
    const Raster block = ticket.WaitFor(k_blockWait) == ProjectIO::BlockTicket::State::Ready ? ticket.GetRaster()
                                                                                             : Raster();
    if (!block.Valid())
        return KZ::Status::IOError(
            "the project's coarsest block could not be read for an automatic threshold; give --threshold");
    // The samples as fractions of the type's range; the histogram spans the data's own range
    // (camera data fills a few per cent of a 16-bit range), in 256 bins as the engine's
    // statistics pass has them.
    const glm::ivec3 size = block.GetSize();
    std::vector<float> values;
    values.reserve(size_t(size.x) * size_t(size.y) * size_t(size.z));
    float highest = 0.0f;
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) {
            const unsigned char* line = block.GetScanLinePtr(y, z);
            for (int x = 0; x < size.x; ++x) {
                const float v = Sample(line, size_t(x) * size_t(channels) + size_t(channel), type);
                values.push_back(std::isfinite(v) ? v : 0.0f);
                highest = std::max(highest, values.back());
            }
        }
    if (!(highest > 0.0f))
        return KZ::Status::InvalidArgument("the project holds nothing but zeros in channel " + std::to_string(channel));
    std::vector<glm::vec4> shares(k_bins, glm::vec4(0.0f));
    for (const float v : values) {
        const int bin = v > 0.0f ? std::min(k_bins - 1, int(v / highest * float(k_bins - 1) + 0.5f)) : 0;
        shares[size_t(bin)][channel] += 1.0f / float(values.size());
    }
    // The split falls after histogram bin `split` + 1 (the split's histogram leaves bin 0
    // out): the threshold is that bin's upper edge, so that the background stays below it.
    const int split = AnalysisPasses::AutoThresholdBin(shares, channel);
    return std::clamp((float(split) + 1.5f) / float(k_bins - 1) * highest, 1.0f / 255.0f, 1.0f);
}

}  // namespace QvApp
