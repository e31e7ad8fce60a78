#pragma once
// The cut-plane tool's arithmetic: hand-held planes into project planes, and the slab width
// turned by the dial's detents.
#include <utility>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

// +1 for a forward detent (a higher step, or the wrap from 24 to 0), -1 for a backward one
// (a lower step, or the wrap from 0 to 24), 0 for none.
int SlabStepDirection(int previous, int current, int steps);

// A forward detent narrows the width by 0.001 while it is above 0.001, a backward one widens it
// by 0.001 while it is below 0.5; anything else leaves it.
float StepSlabWidth(float width, int direction);

// The world plane through `point` with `normal`, in the coordinates `worldToProject` maps to
// (normal normalised there, and snapped to the dominant axis when asked). A normal that maps
// to nothing gives the empty plane (all zero).
glm::vec4 ProjectCutPlane(const glm::mat4& worldToProject, const glm::vec3& point, const glm::vec3& normal, bool snap);

// The slab between the plane at `point` and the one `width` further along the world normal,
// each keeping the side its normal points to.
std::pair<glm::vec4, glm::vec4> ProjectSlab(const glm::mat4& worldToProject, const glm::vec3& point,
                                            const glm::vec3& normal, float width, bool snap);
