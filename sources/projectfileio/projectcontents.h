#pragma once
// What a user made in a project beyond its voxels: counting points, traces, measurements,
// skeletons, labels, meshes, regions and their masks, painted masks. Told in words, so that a
// command about to replace the project can name what would be lost.
#include <filesystem>
#include <string>
#include <vector>

namespace ProjectIO {

// Phrases such as "12 counting points", "2 meshes" or "painted masks (NAME.qvk)", over every
// experiment of the project folder/name; empty when it holds none of them. A project whose
// metadata cannot be opened, or whose archive is there but cannot be read, says so instead
// (its contents are not known, so nothing about it may be taken as empty). Changes nothing
// on disk.
std::vector<std::string> DescribeUserWork(const std::filesystem::path& folder, const std::string& name);

// "a", "a and b", "a, b and c".
std::string JoinPhrases(const std::vector<std::string>& phrases);

}  // namespace ProjectIO
