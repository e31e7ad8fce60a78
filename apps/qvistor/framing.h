#pragma once
// Where a camera stands so that a box fills a given share of the picture.
#include <array>

#include <glm/vec3.hpp>

class ITransformation;
class VoxelProject;

namespace QvApp {

// The corners of a project's bounding box in world coordinates.
std::array<glm::vec3, 8> WorldCorners(const ITransformation& transformation);

// The world corners of the project's shown scatter-plot cube; false when no plot is shown.
bool ShownPlotCorners(VoxelProject& project, std::array<glm::vec3, 8>& corners);
// The corners of the world box around both sets of corners.
std::array<glm::vec3, 8> EnclosingCorners(const std::array<glm::vec3, 8>& a, const std::array<glm::vec3, 8>& b);

// The share of the picture's half-extent the framed volume reaches on its larger axis.
constexpr float k_framedShare = 0.8f;

// The distance from the box's centre along `toEye` (unit) at which the projected corners
// reach `share` of the picture's half-width or half-height, whichever comes first, for a
// vertical field of view in degrees and an aspect (width over height).
float FramingDistance(const std::array<glm::vec3, 8>& corners, const glm::vec3& toEye, float fieldOfViewDegrees,
                      float aspect, float share);

}  // namespace QvApp
