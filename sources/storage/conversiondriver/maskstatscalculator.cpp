/*
 * Gathers statistics per mask label over the first time point of a project and writes them as a
 * CSV table. Calculate picks the region and the source of labels, walks the image blocks that
 * overlap the region and hands each piece to AccumulateBlock, which chooses a loop for the sample
 * type. That loop keeps running sums, extremes and means in one record per label, so no voxel has
 * to be stored, and the derived values are refreshed after each block. An atomic status controls
 * the run: it starts only from idle, Stop interrupts it, and Clear or SetProject makes it idle
 * again.
 */
#include "storage/conversiondriver/maskstatscalculator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <glm/common.hpp>

#include "voxels/halffloat.h"
#include "kzframework/kzassert.h"
#include "projectfileio/blockregion.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/maskoctreereader.h"

namespace {

// The per-channel fields of a record, channel by channel.
struct ChannelFields {
    double MaskStat::*min;
    double MaskStat::*max;
    double MaskStat::*sum;
    double MaskStat::*mean;
    double MaskStat::*sumSqrs;
    double MaskStat::*variance;
};
// Entry c names the fields for sample c of a voxel, so the loops below can go by channel number
// instead of repeating themselves for R, G, B and A.
constexpr ChannelFields k_channels[4] = {
    {&MaskStat::minR, &MaskStat::maxR, &MaskStat::sumR, &MaskStat::meanR, &MaskStat::sumSqrsR, &MaskStat::varianceR},
    {&MaskStat::minG, &MaskStat::maxG, &MaskStat::sumG, &MaskStat::meanG, &MaskStat::sumSqrsG, &MaskStat::varianceG},
    {&MaskStat::minB, &MaskStat::maxB, &MaskStat::sumB, &MaskStat::meanB, &MaskStat::sumSqrsB, &MaskStat::varianceB},
    {&MaskStat::minA, &MaskStat::maxA, &MaskStat::sumA, &MaskStat::meanA, &MaskStat::sumSqrsA, &MaskStat::varianceA},
};

enum class Sample { U8, U16, U32, F32, F16, Unknown };

Sample SampleOf(Raster::DataType type) {
    switch (type) {
        case Raster::R8: case Raster::RG8: case Raster::RGB8: case Raster::RGBA8: return Sample::U8;
        case Raster::R16: case Raster::RG16: case Raster::RGB16: case Raster::RGBA16: return Sample::U16;
        case Raster::R32: case Raster::RG32: case Raster::RGB32: case Raster::RGBA32: return Sample::U32;
        case Raster::RF: case Raster::RGF: case Raster::RGBF: case Raster::RGBAF: return Sample::F32;
        case Raster::RHF: case Raster::RGHF: case Raster::RGBHF: case Raster::RGBAHF: return Sample::F16;
    }
    // Reached only by a value outside the types listed above; AccumulateBlock refuses such a
    // piece.
    return Sample::Unknown;
}

// Must list the same types as SampleOf: a type known there but missing here would be accumulated
// with no channels.
int ChannelsOf(Raster::DataType type) {
    switch (type) {
        case Raster::R8: case Raster::R16: case Raster::R32: case Raster::RF: case Raster::RHF: return 1;
        case Raster::RG8: case Raster::RG16: case Raster::RG32: case Raster::RGF: case Raster::RGHF: return 2;
        case Raster::RGB8: case Raster::RGB16: case Raster::RGB32: case Raster::RGBF: case Raster::RGBHF: return 3;
        case Raster::RGBA8: case Raster::RGBA16: case Raster::RGBA32: case Raster::RGBAF: case Raster::RGBAHF: return 4;
    }
    return 0;
}

// memcpy is used because a sample may lie at an address that is not aligned for its type, where
// reading through a cast pointer is undefined. A double holds 8-, 16- and 32-bit integers and
// floats exactly, so the conversion loses nothing.
template <Sample S>
inline double ReadSample(const unsigned char* at) {
    if constexpr (S == Sample::U8) {
        return double(*at);
    } else if constexpr (S == Sample::U16) {
        uint16_t v;
        std::memcpy(&v, at, 2);
        return double(v);
    } else if constexpr (S == Sample::U32) {
        uint32_t v;
        std::memcpy(&v, at, 4);
        return double(v);
    } else if constexpr (S == Sample::F32) {
        float v;
        std::memcpy(&v, at, 4);
        return double(v);
    } else {
        uint16_t v;
        std::memcpy(&v, at, 2);
        return double(Voxels::HalfToFloat(v));
    }
}

constexpr size_t SampleBytes(Sample s) {
    return s == Sample::U8 ? 1 : (s == Sample::U16 || s == Sample::F16) ? 2 : 4;
}

// Reads labels of one raster (8- or 16-bit samples, first channel); 0 outside it.
class LabelSource {
public:
    // Keeps a reference, so the raster must outlive this object. An invalid raster leaves size and
    // stride at 0: Line then returns null, At returns 0, and the voxels count under label 0.
    explicit LabelSource(const Raster& labels) : m_labels(labels) {
        if (!labels.Valid()) return;
        m_size = labels.GetSize();
        m_stride = labels.GetBytesPerVoxel();
        m_wide = SampleOf(labels.GetDataType()) != Sample::U8;
    }
    // The line of labels at (y, z), or null when it lies outside the raster.
    const unsigned char* Line(int y, int z) const {
        // Checks y and z once per line, which leaves At only the x range to check for each voxel.
        if (m_stride == 0 || y < 0 || z < 0 || y >= m_size.y || z >= m_size.z) return nullptr;
        return m_labels.GetScanLinePtr(y, z);
    }
    int32_t At(const unsigned char* line, int x) const {
        if (!line || x < 0 || x >= m_size.x) return 0;
        // The stride covers all channels of a voxel, so this lands on the first channel of voxel
        // x.
        if (!m_wide) return line[size_t(x) * m_stride];
        uint16_t v;
        std::memcpy(&v, line + size_t(x) * m_stride, 2);
        return v;
    }

private:
    const Raster& m_labels;
    glm::ivec3 m_size{0};
    size_t m_stride = 0;
    bool m_wide = false;
};

// A linear search that appends a record for a new label. The append may move the storage, which
// invalidates earlier pointers and references into `results`. Label 0 gets a record like any
// other.
MaskStat* FindRecord(std::vector<MaskStat>& results, int32_t label) {
    for (MaskStat& record : results)
        if (record.maskId == label) return &record;
    results.emplace_back();
    results.back().maskId = label;
    return &results.back();
}

// Adds each voxel of `piece` to the record of its label. `labelOrigin` is the place of the piece's
// first voxel in the label raster and `regionPlace` its place in the region; the two differ when
// labels come from a mask block. False means that a stop was seen; lines added before it stay in
// `results`.
template <Sample S>
bool AccumulateTyped(const Raster& piece, const LabelSource& labels, const glm::ivec3& labelOrigin,
                     const glm::ivec3& regionPlace, const glm::dvec3& center, double voxelVolume,
                     std::vector<MaskStat>& results, std::atomic<uint64_t>& processed,
                     const std::atomic<MaskStatsStatus>& status) {
    const glm::ivec3 size = piece.GetSize();
    const int channels = ChannelsOf(piece.GetDataType());
    const size_t stride = piece.GetBytesPerVoxel();
    constexpr size_t sampleBytes = SampleBytes(S);
    // The index into `results` of the last voxel's record: pointers would not survive growth.
    size_t current = SIZE_MAX;
    double values[4] = {0.0, 0.0, 0.0, 0.0};
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) {
            // Checked once per line, so a stop takes effect within a row and the inner loop does
            // without atomic reads. Relaxed order is enough because the flag only ends the loop.
            if (status.load(std::memory_order_relaxed) == MaskStatsStatus::Stopped) return false;
            const unsigned char* line = piece.GetScanLinePtr(y, z);
            const unsigned char* labelLine = labels.Line(labelOrigin.y + y, labelOrigin.z + z);
            const double py = double(regionPlace.y + y) - center.y;
            const double pz = double(regionPlace.z + z) - center.z;
            for (int x = 0; x < size.x; ++x) {
                const int32_t label = labels.At(labelLine, labelOrigin.x + x);
                // The search runs only when the label changes; a run of equal labels reuses the
                // index. The SIZE_MAX test must come first, since that value is no valid index.
                if (current == SIZE_MAX || results[current].maskId != label)
                    current = size_t(FindRecord(results, label) - results.data());
                MaskStat& record = results[current];
                record.voxelCount += 1;
                record.voxelVolumes += voxelVolume;
                record.voxelPositionsFromCenterSum += glm::dvec3(double(regionPlace.x + x) - center.x, py, pz);
                const unsigned char* voxel = line + size_t(x) * stride;
                for (int c = 0; c < channels; ++c) values[c] = ReadSample<S>(voxel + size_t(c) * sampleBytes);
                record.numChannels = channels;
                // The first voxel sets the extremes and the mean outright, so no starting value
                // can pass for a sample: a label that holds only 7 and 9 gets the minimum 7.
                // Channels that the image lacks are set to 0.
                if (record.voxelCount == 1) {
                    for (int c = 0; c < 4; ++c) {
                        const ChannelFields& f = k_channels[c];
                        const double v = c < channels ? values[c] : 0.0;
                        record.*f.min = record.*f.max = record.*f.sum = record.*f.mean = v;
                        record.*f.sumSqrs = 0.0;
                    }
                } else {
                    // The count was raised above, so n already includes this voxel.
                    const double n = double(record.voxelCount);
                    for (int c = 0; c < channels; ++c) {
                        const ChannelFields& f = k_channels[c];
                        const double v = values[c];
                        if (v < record.*f.min) record.*f.min = v;
                        if (v > record.*f.max) record.*f.max = v;
                        record.*f.sum += v;
                        // Welford's method, which needs the mean from before and after the sample.
                        // For the samples 2, 4 and 9 the mean goes 2, 3, 5 and sumSqrs goes 0, 2,
                        // 26, which equals the squared distances from 5: 9 + 1 + 16. It avoids
                        // subtracting two large, nearly equal totals.
                        const double oldMean = record.*f.mean;
                        const double newMean = oldMean + (v - oldMean) / n;
                        record.*f.mean = newMean;
                        record.*f.sumSqrs += (v - newMean) * (v - oldMean);
                    }
                }
            }
            // Added only after the whole line is done, so the counter never runs ahead of the
            // records. Calculate compares it with the size of the region to tell whether
            // everything was read.
            processed.fetch_add(uint64_t(size.x), std::memory_order_relaxed);
        }
    return true;
}

// Derives centroid and variance from the running sums without changing those sums, so it can run
// after each block while accumulation goes on.
void Finalise(std::vector<MaskStat>& results) {
    for (MaskStat& record : results) {
        if (record.voxelCount == 0) continue;
        const double n = double(record.voxelCount);
        // The centroid is in voxels, relative to the centre of the region; the CSV export scales
        // it by the voxel size.
        record.centroidX = record.voxelPositionsFromCenterSum.x / n;
        record.centroidY = record.voxelPositionsFromCenterSum.y / n;
        record.centroidZ = record.voxelPositionsFromCenterSum.z / n;
        for (int c = 0; c < record.numChannels && c < 4; ++c) {
            const ChannelFields& f = k_channels[c];
            // Divides by n - 1, the sample variance: a sumSqrs of 26 over 3 voxels gives 13. A
            // single voxel gets 0, since n - 1 would be 0.
            record.*f.variance = record.voxelCount > 1 ? record.*f.sumSqrs / (n - 1.0) : 0.0;
        }
    }
}

// The unit as the CSV heading writes it: Latin-1 bytes.
std::string HeadingUnit(const std::string& unit) {
    if (unit.empty() || unit == "??") return "voxels";
    // Both UTF-8 spellings of the micro prefix, the Greek letter and the micro sign, become the
    // one Latin-1 byte.
    if (unit == "\xce\xbcm" || unit == "\xc2\xb5m") return "\xb5m";
    return unit;
}

}  // namespace

MaskStatsCalculator::MaskStatsCalculator() = default;
MaskStatsCalculator::~MaskStatsCalculator() = default;

// Atomics cannot be copied, so each is loaded by hand. The source must not be calculating
// meanwhile, because its results are read without a lock.
MaskStatsCalculator::MaskStatsCalculator(const MaskStatsCalculator& other)
    : m_project(other.m_project),
      m_status(other.m_status.load()),
      m_processed(other.m_processed.load()),
      m_total(other.m_total.load()),
      m_results(other.m_results) {}

// Only the project and the results are moved out; the source keeps its status and counters.
MaskStatsCalculator::MaskStatsCalculator(MaskStatsCalculator&& other) noexcept
    : m_project(std::move(other.m_project)),
      m_status(other.m_status.load()),
      m_processed(other.m_processed.load()),
      m_total(other.m_total.load()),
      m_results(std::move(other.m_results)) {}

MaskStatsCalculator& MaskStatsCalculator::operator=(const MaskStatsCalculator& other) {
    if (this == &other) return *this;
    m_project = other.m_project;
    m_status.store(other.m_status.load());
    m_processed.store(other.m_processed.load());
    m_total.store(other.m_total.load());
    m_results = other.m_results;
    return *this;
}

MaskStatsCalculator& MaskStatsCalculator::operator=(MaskStatsCalculator&& other) noexcept {
    // Keeps the project and the results from being moved onto themselves.
    if (this == &other) return *this;
    m_project = std::move(other.m_project);
    m_status.store(other.m_status.load());
    m_processed.store(other.m_processed.load());
    m_total.store(other.m_total.load());
    m_results = std::move(other.m_results);
    return *this;
}

void MaskStatsCalculator::SetProject(ProjectIO::Project project) {
    m_project = std::move(project);
    // The records describe the previous project, so they are dropped together with it.
    Clear();
}

// Must not run during Calculate, which appends to the same vector. The status is set last, so a
// new calculation can start only once the records and counters are empty.
void MaskStatsCalculator::Clear() {
    m_results.clear();
    m_processed.store(0);
    m_total.store(0);
    m_status.store(MaskStatsStatus::Idle);
}

// Only sets the status, without waiting; a running calculation sees it at its next line or block.
// The status then stays Stopped, and Calculate refuses to start, until Clear is called.
void MaskStatsCalculator::Stop() { m_status.store(MaskStatsStatus::Stopped); }

// Adds one image piece to the records and refreshes their derived values. `pieceLow` is the
// piece's low corner within its block and `blockOrigin` is the block's place in the volume. False
// means an unsupported sample type and nothing else.
bool MaskStatsCalculator::AccumulateBlock(bool maskOctree, const Raster& piece, const Raster& labels,
                                          const glm::ivec3& regionOffset, const glm::dvec3& regionCenter,
                                          const glm::ivec3& blockOrigin, const glm::ivec3& pieceLow,
                                          double voxelVolume, std::vector<MaskStat>& results,
                                          std::atomic<uint64_t>& processed,
                                          const std::atomic<MaskStatsStatus>& status) {
    // The place of the piece within the region. With the region at 100, a block at 64 gives -36,
    // which becomes 0 because its piece is cut at the region's edge; a block at 128 gives 28.
    const glm::ivec3 place = glm::max(glm::ivec3(0), blockOrigin - regionOffset);
    // Labels from the octree come as a block, so they are addressed from the piece's corner in
    // that block. The raster of a region of interest begins at the region's corner, so there the
    // place in the region applies.
    const glm::ivec3 labelOrigin = maskOctree ? pieceLow : place;
    const LabelSource source(labels);
    bool known = true;
    switch (SampleOf(piece.GetDataType())) {
        case Sample::U8:
            AccumulateTyped<Sample::U8>(piece, source, labelOrigin, place, regionCenter, voxelVolume, results, processed, status);
            break;
        case Sample::U16:
            AccumulateTyped<Sample::U16>(piece, source, labelOrigin, place, regionCenter, voxelVolume, results, processed, status);
            break;
        case Sample::U32:
            AccumulateTyped<Sample::U32>(piece, source, labelOrigin, place, regionCenter, voxelVolume, results, processed, status);
            break;
        case Sample::F32:
            AccumulateTyped<Sample::F32>(piece, source, labelOrigin, place, regionCenter, voxelVolume, results, processed, status);
            break;
        case Sample::F16:
            AccumulateTyped<Sample::F16>(piece, source, labelOrigin, place, regionCenter, voxelVolume, results, processed, status);
            break;
        case Sample::Unknown: known = false; break;
    }
    if (!known) return false;
    // A stop is not reported as a failure, which the caller would take for an unsupported type.
    // The derived values are left as they were after the previous block.
    if (status.load() == MaskStatsStatus::Stopped) return true;
    Finalise(results);
    return true;
}

// Works on the calling thread until the region is done. `experiment` and `roiId` matter only
// without the mask octree, which covers the whole volume. True means that the walk was completed,
// each voxel of the region was counted and no stop intervened.
bool MaskStatsCalculator::Calculate(const std::string& experiment, bool useMaskOctree, int roiId) {
    // Only from idle: a finished or stopped calculation is cleared first.
    MaskStatsStatus expected = MaskStatsStatus::Idle;
    // Test and claim are one atomic step, so of two threads calling at once only one can start.
    if (!m_status.compare_exchange_strong(expected, MaskStatsStatus::Running)) return false;
    if (m_project.IsEmpty()) {
        Print(LogError, "Mask statistics: no project is set.");
        // The status was claimed above, so a refusal before the walk has to give it back for a
        // later call to start.
        m_status.store(MaskStatsStatus::Idle);
        return false;
    }
    const glm::ivec3 dims = m_project.GetProjectDimensionsInUnitVoxels();
    const int level = m_project.GetPyramidHeight();
    glm::ivec3 offset(0);
    glm::ivec3 size = dims;
    Raster labels;
    ProjectIO::MaskOctreeReader reader;
    if (useMaskOctree) {
        reader.Init(m_project, m_project.GetDataType(), m_project.GetChannelCount(), m_project.GetBlockSize(),
                    m_project.GetFrameCount(), level);
        const ProjectIO::MaskFileState state = reader.GetFileState();
        if (state == ProjectIO::MaskFileState::Broken || state == ProjectIO::MaskFileState::Refused)
            Print(LogWarning, "Mask statistics: the mask file cannot be read; every voxel counts as unlabelled.");
    } else {
        // Rounding outwards keeps voxels that are only partly inside the box: 2.3 to 5.1 becomes 2
        // to 6.
        const glm::vec3 low = glm::floor(m_project.GetMinROIPoint(experiment, roiId));
        const glm::vec3 high = glm::ceil(m_project.GetMaxROIPoint(experiment, roiId));
        ProjectIO::CoordinateFrame frame(glm::vec3(1.0f), glm::vec3(dims));
        frame.SetOrigin(ProjectIO::CoordinateFrame::Center);
        frame.SetUnits(ProjectIO::CoordinateFrame::Voxels);
        const glm::vec3 from =
            frame.FromCustomFrame(low, ProjectIO::CoordinateFrame::BottomLeft, ProjectIO::CoordinateFrame::Voxels);
        const glm::vec3 to =
            frame.FromCustomFrame(high, ProjectIO::CoordinateFrame::BottomLeft, ProjectIO::CoordinateFrame::Voxels);
        const glm::vec3 extent = glm::abs(to - from);
        // A stored box is outside input: it must lie in the volume before a mask of its size is made.
        const bool finite = std::isfinite(from.x) && std::isfinite(from.y) && std::isfinite(from.z) &&
                            std::isfinite(extent.x) && std::isfinite(extent.y) && std::isfinite(extent.z);
        // The test for finite values is needed on its own, because comparisons with NaN are false
        // and would let it through to the integer conversion below.
        if (!finite || glm::any(glm::lessThan(from, glm::vec3(0.0f))) ||
            glm::any(glm::greaterThan(from + extent, glm::vec3(dims)))) {
            Print(LogError, "Mask statistics: region of interest %d lies outside the volume.", roiId);
            m_status.store(MaskStatsStatus::Idle);
            return false;
        }
        offset = glm::ivec3(from);
        size = glm::ivec3(extent);
        labels = m_project.GetMaskRaster(experiment, size, roiId);
    }
    // Negative sizes become 0 before the conversion to unsigned, where they would turn into huge
    // numbers. The product is formed in 64 bits: 2048 voxels along each axis make 8589934592, too
    // many for 32 bits.
    const uint64_t total = uint64_t(std::max(size.x, 0)) * uint64_t(std::max(size.y, 0)) * uint64_t(std::max(size.z, 0));
    m_total.store(total);
    const glm::vec3 voxelSize = m_project.GetVoxelSize();
    const double voxelVolume = double(voxelSize.x * voxelSize.y * voxelSize.z);
    // The middle of the voxel indices, hence the - 1: four voxels have the indices 0 to 3 and the
    // centre 1.5, so a mask that fills the region evenly has its centroid at 0.
    const glm::dvec3 center = (glm::dvec3(size) - 1.0) * 0.5;

    bool refused = false;
    const bool walked = ProjectIO::ForEachBlockInRegion(
        m_project, 0, level, glm::vec3(offset), glm::vec3(size), true,
        [&](const ProjectIO::Block& block, const Raster& piece, const glm::vec3& low, const glm::vec3&,
            const glm::vec3& point) {
            if (m_status.load() == MaskStatsStatus::Stopped) return false;
            // With the octree, each image block is paired with the mask block found at the same
            // probe point; otherwise all blocks share the raster of the region.
            const Raster blockLabels = useMaskOctree ? reader.GetBlockByPoint(0, level, point).raster : labels;
            if (!AccumulateBlock(useMaskOctree, piece, blockLabels, offset, center, glm::ivec3(block.offset),
                                 glm::ivec3(low), voxelVolume, m_results, m_processed, m_status)) {
                ErrorMessage("The data type of this project is not supported for statistics");
                refused = true;
                return false;
            }
            // AccumulateBlock also returns true after a stop, so the status has to be asked again
            // to end the walk.
            return m_status.load() != MaskStatsStatus::Stopped;
        });
    if (m_processed.load() != total || refused) return false;
    MaskStatsStatus running = MaskStatsStatus::Running;
    // Exchanged only if still Running, so that a Stop arriving after the last voxel is not
    // overwritten; the return value is then false.
    m_status.compare_exchange_strong(running, MaskStatsStatus::Finished);
    return walked && m_status.load() == MaskStatsStatus::Finished;
}

// Sorts the stored records themselves by label, so the rows come out in ascending order whatever
// order the walk met the labels in.
bool MaskStatsCalculator::ExportResultsToCSV(const std::string& path) {
    std::sort(m_results.begin(), m_results.end(),
              [](const MaskStat& a, const MaskStat& b) { return a.maskId < b.maskId; });
    std::ostringstream out;
    const glm::vec3 voxelSize = m_project.IsEmpty() ? glm::vec3(1.0f) : m_project.GetVoxelSize();
    // The heading takes its channel count from a record, so without records the file is written
    // empty.
    if (!m_results.empty()) {
        const std::string unit = HeadingUnit(m_project.IsEmpty() ? std::string() : m_project.GetVoxelUnit());
        out << "Mask,Volume (" << unit << "\xb3),Centroid X (" << unit << "),Centroid Y (" << unit
            << "),Centroid Z (" << unit << ")";
        // The records come from one project, so the first one's channel count holds for the whole
        // table.
        const int channels = m_results.front().numChannels;
        if (channels == 1) {
            out << ",Min Intensity,Max Intensity,Sum Intensity,Mean Intensity,Standard Deviation Intensity";
        } else {
            // The columns must keep the order in which the row loop below writes the values:
            // minimum, maximum, sum, mean, standard deviation.
            for (int c = 1; c <= channels && c <= 4; ++c)
                out << ",Min Ch. " << c << " Intensity,Max Ch. " << c << " Intensity,Sum Ch. " << c
                    << " Intensity,Mean Ch. " << c << " Intensity,Standard Deviation Ch. " << c << " Intensity";
        }
    }
    for (const MaskStat& record : m_results) {
        // Volumes already include the voxel size, while centroids are still in voxels and are
        // scaled here: 12 voxels of size 0.5 give 6. The line break comes before each row, so the
        // last row ends without one.
        out << "\n"
            << record.maskId << "," << record.voxelVolumes << "," << record.centroidX * voxelSize.x << ","
            << record.centroidY * voxelSize.y << "," << record.centroidZ * voxelSize.z;
        for (int c = 0; c < record.numChannels && c < 4; ++c) {
            const ChannelFields& f = k_channels[c];
            out << "," << record.*f.min << "," << record.*f.max << "," << record.*f.sum << "," << record.*f.mean
                << "," << std::sqrt(record.*f.variance);
        }
    }
    const std::string text = out.str();
    // The table is written under a temporary name and then renamed, so a file already at `path`
    // stays whole if writing fails.
    const std::string temporary = path + ".tmp";
    {
        // Binary mode keeps line breaks as single bytes on Windows too.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) {
            Print(LogError, "Mask statistics: cannot write %s", path.c_str());
            return false;
        }
        file.write(text.data(), std::streamsize(text.size()));
        // Closing flushes the buffer, so a full disk may show only now and the stream has to be
        // tested afterwards. It also releases the file before the rename, which Windows can refuse
        // while a file is open.
        file.close();
        if (!file) {
            std::error_code ec;
            std::filesystem::remove(temporary, ec);
            Print(LogError, "Mask statistics: cannot write %s", path.c_str());
            return false;
        }
    }
    std::error_code ec;
    // The temporary file lies in the same folder as the target, so the rename does not have to
    // cross file systems.
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        Print(LogError, "Mask statistics: cannot replace %s: %s", path.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}
