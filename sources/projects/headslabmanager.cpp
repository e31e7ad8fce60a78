/*
 * Turns the viewer's pose into two facing clip planes and hands them to the project. Update picks
 * the width, ComputeSlab does the geometry without touching the manager's state, and SetSlab
 * receives the result.
 */
#include "projects/headslabmanager.h"

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include "configsettings/configmanager.h"
#include "volume/octreedriver/itransformation.h"
#include "kzframework/kzvrworldtransform.h"
#include "projects/baseproject.h"

namespace {

constexpr float k_nearDistance = 0.4f;

}  // namespace

void HeadSlabManager::ComputeSlab(const KZ::VRWorldTransform& world, const ITransformation& transformation,
                                  float width, glm::vec4& nearPlane, glm::vec4& farPlane) {
    const glm::mat4 combined = world.GetCombinedMatrix();
    const glm::vec3 z(combined[2]);
    const glm::vec3 head = world.GetTransformedPivot();
    const glm::mat4 toProject = transformation.GetInverseCorrectedTransform();
    const glm::mat4 inverse = transformation.GetInverseTransform();
    const glm::vec3 correction = transformation.GetCorrection();
    const glm::vec3 nearPoint(toProject * glm::vec4(head - k_nearDistance * z, 1.0f));
    const glm::vec3 farPoint(toProject * glm::vec4(head - width * z, 1.0f));
    // The normal points along the view, so it uses -z. It is a direction, hence the mat3 without
    // translation, and normalising it makes the plane offsets plain distances.
    const glm::vec3 normal = glm::normalize(correction * (glm::mat3(inverse) * -z));
    // A point p is kept where dot(n, p) + w is not negative. With normal (0, 0, -1) and a near
    // point at z = -0.4, w is -0.4: z = -1 gives 0.6 and stays, z = 0 gives -0.4 and is cut.
    nearPlane = glm::vec4(normal, -glm::dot(normal, nearPoint));
    farPlane = glm::vec4(-normal, glm::dot(normal, farPoint));
}

void HeadSlabManager::Update(const KZ::VRWorldTransform& world, BaseProject& project) {
    if (!m_isEnabled) return;
    const ITransformation* transformation = project.GetTransformation();
    if (!transformation) return;
    // The left hand has no width of its own in the shipped settings: it shares the right's.
    float width = ConfigManager::GetFloatVariable("slabWidthR");
    float leftWidth = 0.0f;
    // A missing left entry leaves the right hand's width in place.
    if (!m_isRightHand && ConfigManager::m_variables.Get("slabWidthL", leftWidth)) width = leftWidth;
    glm::vec4 nearPlane, farPlane;
    ComputeSlab(world, *transformation, width, nearPlane, farPlane);
    project.SetSlab(nearPlane, farPlane, true);
}
