/*
 * Setting the world transform notifies the owner, while setting the second one only stores it, so
 * the callback can call SetSecondTransform without recursing.
 */
#include "interactiveobject/interactivepointdualtransformation.h"

#include "kzframework/kzassert.h"

void InteractivePointDualTransformation::SetModelMatrix(const glm::mat4& matrix) {
    InteractiveSphere::SetModelMatrix(matrix);
    // Comes last so that the callback sees the sphere's new transform.
    m_onTransformChanged();
}

void InteractivePointDualTransformation::SetSecondTransform(const glm::vec3& position, const glm::mat4& rotation) {
    m_secondPosition = position;
    m_secondRotation = rotation;
    QVASSERT(m_secondRotation[3][3] == 1.f, "rotationMatrix[3][3] is not 1.f");
}
