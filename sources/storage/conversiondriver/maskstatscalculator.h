#pragma once
// Per-label statistics of a region of a project: voxel count, physical volume, centroid and,
// per channel, minimum, maximum, sum, mean and standard deviation of the intensities under
// each label. The labels come from the project's painted mask octree (whole volume) or from
// the stored mask of one region of interest (its box). One pass, constant work per voxel.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "voxels/raster.h"
#include "projectfileio/project.h"

enum class MaskStatsStatus : int32_t { Idle = 0, Running = 1, Finished = 2, Stopped = 3 };

struct MaskStat {
    int32_t maskId = 0;
    uint64_t voxelCount = 0;
    double voxelVolumes = 0.0;
    double minR = 0.0, maxR = 0.0, sumR = 0.0, meanR = 0.0, sumSqrsR = 0.0, varianceR = 0.0;
    double minG = 0.0, maxG = 0.0, sumG = 0.0, meanG = 0.0, sumSqrsG = 0.0, varianceG = 0.0;
    double minB = 0.0, maxB = 0.0, sumB = 0.0, meanB = 0.0, sumSqrsB = 0.0, varianceB = 0.0;
    double minA = 0.0, maxA = 0.0, sumA = 0.0, meanA = 0.0, sumSqrsA = 0.0, varianceA = 0.0;
    double centroidX = 0.0, centroidY = 0.0, centroidZ = 0.0;
    int32_t numChannels = 0;
    glm::dvec3 voxelPositionsFromCenterSum{0.0};
};

class MaskStatsCalculator {
public:
    MaskStatsCalculator();
    ~MaskStatsCalculator();
    // Copies and moves take every field; neither may be made while a calculation runs.
    MaskStatsCalculator(const MaskStatsCalculator& other);
    MaskStatsCalculator(MaskStatsCalculator&& other) noexcept;
    MaskStatsCalculator& operator=(const MaskStatsCalculator& other);
    MaskStatsCalculator& operator=(MaskStatsCalculator&& other) noexcept;

    // Replaces the project and clears results, counts and status.
    void SetProject(ProjectIO::Project project);
    void Clear();
    // Any thread: a running calculation ends before its next row of voxels.
    void Stop();

    MaskStatsStatus GetMaskStatisticsStatus() const { return m_status.load(); }
    uint64_t GetNumVoxelsProcessed() const { return m_processed.load(std::memory_order_relaxed); }
    uint64_t GetTotalVoxelCount() const { return m_total.load(std::memory_order_relaxed); }
    const std::vector<MaskStat>& GetResults() const { return m_results; }

    // Runs on the caller's thread from idle only. True when every voxel of the region was
    // processed; false when not idle, stopped, refused, or when blocks were missing.
    bool Calculate(const std::string& experiment, bool useMaskOctree, int roiId = 0);
    // Writes the results sorted by label (the list stays sorted). Written whole under a
    // temporary name, then renamed; false when the file cannot be written.
    bool ExportResultsToCSV(const std::string& path);

    // Adds the voxels of one piece of a block to `results`. `labels` is the region's mask
    // (indexed by position in the region) or, with `maskOctree`, the block's mask (indexed
    // by position in the block, starting at `pieceLow`); empty means label 0 everywhere.
    // False when the piece's voxel format is not known.
    static bool AccumulateBlock(bool maskOctree, const Raster& piece, const Raster& labels,
                                const glm::ivec3& regionOffset, const glm::dvec3& regionCenter,
                                const glm::ivec3& blockOrigin, const glm::ivec3& pieceLow, double voxelVolume,
                                std::vector<MaskStat>& results, std::atomic<uint64_t>& processed,
                                const std::atomic<MaskStatsStatus>& status);

private:
    // A default handle holds an unbound store: "no project" is a handle without one.
    ProjectIO::Project m_project{nullptr};
    std::atomic<MaskStatsStatus> m_status{MaskStatsStatus::Idle};
    std::atomic<uint64_t> m_processed{0};
    std::atomic<uint64_t> m_total{0};
    std::vector<MaskStat> m_results;
};
