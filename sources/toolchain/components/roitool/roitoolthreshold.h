#pragma once
// The supervoxel launch's foreground: the current render's threshold window in sample units,
// and the voxels of the region whose samples lie strictly inside it.
#include <utility>

#include <glm/vec2.hpp>

#include "voxels/raster.h"

// The window of a two-component threshold (values, lower and upper bounds, stored as natural
// logarithms when `exponential`, mapped between the exponentiated bounds when `normalised`),
// scaled to samples of `bytesPerSample` bytes (1, 2 or 4; other widths give the unscaled window).
std::pair<double, double> ThresholdWindow(const glm::vec2& values, const glm::vec2& lower, const glm::vec2& upper,
                                          bool exponential, bool normalised, int bytesPerSample);
// One byte per voxel: 1 where any channel's sample lies strictly inside (low, high). False
// when no voxel does or the image's voxel does not split into `channels` samples of 1, 2 or 4 bytes.
bool MarkForeground(const Raster& image, int channels, double low, double high, Raster& foreground);
