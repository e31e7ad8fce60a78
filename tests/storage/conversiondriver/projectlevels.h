#pragma once
// Whole levels of a project's pyramid read back as plain numbers, for comparison with a
// reference.
#include <cstring>
#include <string>

#include "projectfileio/blockregion.h"
#include "projectfileio/project.h"
#include "syntheticsource.h"

namespace QvTest {

inline Level ReadProjectLevel(ProjectIO::Project& project, int frame, int level) {
    const glm::ivec3 extent = project.GetBlockSize() * (1 << level);
    const Raster r = ProjectIO::GetCustomBlock(project, frame, level, glm::vec3(0.0f), glm::vec3(extent), true);
    Level out;
    out.size = extent;
    out.values.assign(size_t(extent.x) * extent.y * extent.z, 0xdeadbeefu);
    if (!r.Valid()) return out;
    const size_t bytes = r.GetBytesPerVoxel();
    for (int z = 0; z < extent.z; ++z)
        for (int y = 0; y < extent.y; ++y)
            for (int x = 0; x < extent.x; ++x) {
                uint32_t v = 0;
                std::memcpy(&v, r.GetScanLinePtr(y, z) + bytes * x, bytes);
                out.At(x, y, z) = v;
            }
    return out;
}

// The first voxel where two levels differ, as text; empty when they are equal.
inline std::string FirstLevelDifference(const Level& expected, const Level& actual) {
    if (expected.size != actual.size) return "sizes differ";
    for (int z = 0; z < expected.size.z; ++z)
        for (int y = 0; y < expected.size.y; ++y)
            for (int x = 0; x < expected.size.x; ++x)
                if (expected.At(x, y, z) != actual.At(x, y, z))
                    return "(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) +
                           "): expected " + std::to_string(expected.At(x, y, z)) + ", got " +
                           std::to_string(actual.At(x, y, z));
    return {};
}

// Every level of frame `frame` against the mean pyramid over a finest level given by `value`.
inline std::string FirstPyramidDifference(ProjectIO::Project& project, int frame,
                                          const std::function<uint32_t(int, int, int)>& value) {
    const int levels = project.GetPyramidHeight();
    const glm::ivec3 extent = project.GetBlockSize() * (1 << levels);
    const ReferencePyramid reference(value, extent, project.GetBlockSize(), levels, false);
    for (int l = levels; l >= 0; --l) {
        const std::string difference = FirstLevelDifference(reference.At(l), ReadProjectLevel(project, frame, l));
        if (!difference.empty()) return "level " + std::to_string(l) + " " + difference;
    }
    return {};
}

}  // namespace QvTest
