#pragma once
// The figures and the CSV text of the ray caster's saved sites.
#include <cstdint>
#include <map>
#include <string>

#include <glm/vec3.hpp>

struct RaySite;

namespace RayExport {

// Whether a project's voxel unit names one: a project that never stored a unit answers "??".
bool HasUnit(const std::string& unit);

// The volume of one voxel in cubic centimetres by the voxel unit ("nm", "μm", "mm", "m");
// any other unit leaves the product of the sizes as it is.
double VoxelVolumeCc(const glm::vec3& voxelSize, const std::string& unit);

// Volumetric density: sample weight / gray-level estimate x band gray sum / (V x band voxel
// count), in single precision; 0 when any divisor is zero or the result is not finite.
float VolumetricDensity(float sampleWeight, uint64_t grayLevelEstimate, double bandGraySum, double voxelVolume,
                        double bandVoxelCount);

// A project name made safe for a file name: no separators, control characters or characters
// that file systems refuse, no leading dots, at most 100 bytes; "project" when nothing is left.
std::string SanitiseFileName(const std::string& name);

// A field quoted for CSV, inner quotes doubled.
std::string QuoteField(const std::string& text);

struct CsvInputs {
    std::string projectName;
    std::string unit;
    glm::vec3 voxelSize{1.0f};
    float sampleWeight = 0.0f;
    uint64_t totalGrayLevelEstimate = 0;
};

// The whole file, UTF-8: the header for the unit and one row per site.
std::string BuildCsv(const CsvInputs& inputs, const std::map<int, RaySite>& sites);

}  // namespace RayExport
