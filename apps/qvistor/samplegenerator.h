#pragma once
// A sample volume for trying the engine without downloading anything: a numbered series of
// single-page 16-bit TIFF files holding soft blobs over a noisy background, the kind of
// image a fluorescence microscope gives.
#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

namespace QvApp {

// Writes `folder`/sample_0000.tif ... one file per plane; false (with the reason on stderr)
// when a file cannot be written. The same seed gives the same files.
bool GenerateSampleSeries(const std::string& folder, const glm::ivec3& size, uint32_t seed = 1);

}  // namespace QvApp
