/*
 * Turns mask histograms into table rows and adds up the grey values of a block, working purely on
 * its arguments. A row is built in two passes over the bins, because the second divides by the
 * sums of the first. The column names and the row values are produced in the same order, so a
 * change to one needs the same change in the other. The block sums check type and voxel size first
 * and then run one template for the sample type.
 */
#include "projects/voxelproject/volumeanalysismath.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "voxels/raster.h"

namespace VolumeAnalysis {

namespace {

std::string FloatText(double value) {
    char text[64];
    std::snprintf(text, sizeof(text), "%f", value);
    return text;
}

// Relies on SumChannels having matched T and the channel count to the block's voxel size, since
// the offsets below are not checked again.
template <typename T>
void SumSamples(const Raster& block, int channels, std::array<uint64_t, 4>& sums) {
    const glm::ivec3 size = block.GetSize();
    for (int z = 0; z < size.z; ++z) {
        for (int y = 0; y < size.y; ++y) {
            const unsigned char* line = block.GetScanLinePtr(y, z, true);
            for (int x = 0; x < size.x; ++x) {
                for (int c = 0; c < channels; ++c) {
                    T value;
                    // Copied bytewise because a line need not be aligned for T. For 16-bit samples
                    // in three channels, channel 1 of voxel 2 lies at (2 * 3 + 1) * 2 = 14 bytes.
                    std::memcpy(&value, line + (size_t(x) * size_t(channels) + size_t(c)) * sizeof(T), sizeof(T));
                    if constexpr (std::is_floating_point_v<T>) {
                        // Negative and NaN samples have no unsigned integer part.
                        if (!(value > 0.0f)) continue;
                        // The fraction is dropped, so 2.9 counts as 2. Converting a float beyond
                        // the 64-bit range is undefined in C++, so huge values and infinity are
                        // replaced by a fixed large number.
                        sums[size_t(c)] += value >= 1.8e19f ? UINT64_MAX / 2 : uint64_t(value);
                    } else {
                        sums[size_t(c)] += uint64_t(value);
                    }
                }
            }
        }
    }
}

}  // namespace

// Gives two leading names and five per channel, so two channels make 12 columns, with channels
// numbered from 1.
std::vector<std::string> MaskStatisticsColumns(int channelCount) {
    std::vector<std::string> columns{"Mask ID", "Volume"};
    static const char* const k_suffixes[] = {" Min Intensity", " Max Intensity", " Sum Intensity", " Mean Intensity",
                                             " Standard Deviation"};
    for (int c = 1; c <= channelCount; ++c)
        for (const char* suffix : k_suffixes) columns.push_back("Ch. " + std::to_string(c) + suffix);
    return columns;
}

std::vector<std::string> MaskStatisticsRow(const MaskRowInput& input, const std::vector<glm::vec4>& bins) {
    // Bins, means and the arrays below have four components, so the count is clamped to index them
    // within bounds.
    const int C = input.channelCount < 1 ? 1 : (input.channelCount > 4 ? 4 : input.channelCount);
    const double V = double(input.roiDimensions.x) * double(input.roiDimensions.y) * double(input.roiDimensions.z);
    std::array<double, 4> minimum{255.0, 255.0, 255.0, 255.0}, maximum{0.0, 0.0, 0.0, 0.0}, sum{}, variance{};
    for (size_t i = 0; i < bins.size(); ++i) {
        for (int c = 0; c < C; ++c) {
            const double v = bins[i][c];
            // Empty bins must not widen the range: with weight only in bins 20 and 90, the minimum
            // is 20 and the maximum 90.
            if (v > 0.0) {
                minimum[size_t(c)] = std::min(minimum[size_t(c)], double(i));
                maximum[size_t(c)] = std::max(maximum[size_t(c)], double(i));
            }
            // A bin's index serves as its intensity. In a region of 10 x 10 x 10, a weight of 0.5
            // in bin 20 adds 0.5 * 1000 * 20 = 10000.
            sum[size_t(c)] += v * V * double(i);
        }
    }
    for (size_t i = 0; i < bins.size(); ++i) {
        for (int c = 0; c < C; ++c) {
            // Nothing weighed in this channel: no spread, rather than 0/0.
            if (sum[size_t(c)] == 0.0) continue;
            const double d = double(i) - double(input.means[c]);
            variance[size_t(c)] += double(bins[i][c]) * V * d * d / sum[size_t(c)];
        }
    }
    std::vector<std::string> row{std::to_string(input.maskId), FloatText(input.maskedVolume)};
    for (int c = 0; c < C; ++c) {
        const double var = variance[size_t(c)];
        const double deviation = std::isfinite(var) && var > 0.0 ? std::sqrt(var) : 0.0;
        row.push_back(FloatText(minimum[size_t(c)]));
        row.push_back(FloatText(maximum[size_t(c)]));
        row.push_back(FloatText(std::isfinite(sum[size_t(c)]) ? sum[size_t(c)] : 0.0));
        row.push_back(FloatText(input.means[c]));
        row.push_back(FloatText(deviation));
    }
    return row;
}

bool SumChannels(const Raster& block, ProjectIO::DataType type, int channels, std::array<uint64_t, 4>& sums,
                 std::string& error) {
    // Cleared before the first check, so a caller that ignores a failure reads zeros and not
    // totals from an earlier block.
    sums = {0, 0, 0, 0};
    if (channels < 1 || channels > 4) {
        error = "Cannot compute average gray values for " + std::to_string(channels) + " channels.";
        return false;
    }
    size_t sampleBytes = 0;
    switch (type) {
        case ProjectIO::UINT8: sampleBytes = 1; break;
        case ProjectIO::UINT16: sampleBytes = 2; break;
        case ProjectIO::UINT32:
        case ProjectIO::FLOAT: sampleBytes = 4; break;
        case ProjectIO::HALF_FLOAT:
            error = "Cannot compute average gray values for half float data.";
            return false;
        default:
            error = "Cannot compute average gray values for unknown data type.";
            return false;
    }
    // Three channels of 16-bit samples need exactly 6 bytes per voxel. Any other size would make
    // the summing loop read across voxels or past the line.
    if (!block.Valid() || block.GetBytesPerVoxel() != sampleBytes * size_t(channels)) {
        error = "Cannot compute average gray values: the block does not hold the project's samples.";
        return false;
    }
    switch (type) {
        case ProjectIO::UINT8: SumSamples<uint8_t>(block, channels, sums); break;
        case ProjectIO::UINT16: SumSamples<uint16_t>(block, channels, sums); break;
        case ProjectIO::UINT32: SumSamples<uint32_t>(block, channels, sums); break;
        // Unsupported types have already returned above, so float is what remains here.
        default: SumSamples<float>(block, channels, sums); break;
    }
    return true;
}

}  // namespace VolumeAnalysis
