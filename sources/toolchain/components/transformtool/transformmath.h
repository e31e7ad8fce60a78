#pragma once
// The transformation tool's arithmetic: the turn of two hands and the matrix they give a held
// target. Pure functions, so that the per-frame update allocates nothing and tests can check
// the documented behaviour directly.
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

// The shortest-arc turn from d0 to d taken without normalising the vectors, then half-way
// towards the identity: unit vectors give half the angle between them, long vectors nearly
// all of it. The identity for a zero or opposite pair that fixes no axis.
glm::quat HalfwayTurn(const glm::vec3& d0, const glm::vec3& d);

// The matrix a target held in two hands gets: start * translate(m) * turn * scale(s) *
// translate(-m0), with midpoints in the target's start frame.
glm::mat4 TwoHandMatrix(const glm::mat4& start, const glm::vec3& m0, const glm::vec3& m, const glm::quat& turn, float s);

// A controller frame expressed in a parent frame: translation to the mapped position times
// the parent's turn transposed times the world orientation.
glm::mat4 ControllerFrame(const glm::vec3& parentPosition, const glm::mat4& parentTurn, const glm::mat4& worldOrientation);

// True when the local point lies strictly inside the box on all three axes.
bool IsInsideBox(const glm::vec3& local, const glm::vec3& boxMin, const glm::vec3& boxMax);

bool IsFiniteMatrix(const glm::mat4& m);
