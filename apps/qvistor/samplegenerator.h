#pragma once
// A sample volume for trying the engine without downloading anything: a numbered series of
// single-page 16-bit TIFF files holding soft blobs over a noisy background, the kind of
// image a fluorescence microscope gives.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "kzframework/kzstatus.h"

namespace QvApp {

// Writes `folder`/sample_0000.tif ... one file per plane; a failure when a file cannot be
// written. The same seed gives the same files.
[[nodiscard]] KZ::Status GenerateSampleSeries(const std::string& folder, const glm::ivec3& size, uint32_t seed = 1);

// The same kind of series holding `count` bright balls of `radius` voxels that do not touch
// one another or the volume's faces, over the noisy background: objects whose number and
// centres are known. The centres (voxel i's centre at i) go to `centres`; a failure when they
// do not fit or a file cannot be written.
[[nodiscard]] KZ::Status GenerateSphereSeries(const std::string& folder, const glm::ivec3& size, int count,
                                              float radius, std::vector<glm::vec3>& centres, uint32_t seed = 1);

}  // namespace QvApp
