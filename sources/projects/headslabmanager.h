#pragma once
// The head slab: while enabled, a pair of facing cut planes placed every frame in front of
// the viewer, so that only a thin section of the volume that moves with the head is shown.
#include <glm/vec4.hpp>

namespace KZ {
class VRWorldTransform;
}
class BaseProject;
class ITransformation;

class HeadSlabManager {
public:
    bool GetIsEnabled() const { return m_isEnabled; }
    void SetIsEnabled(bool enabled) { m_isEnabled = enabled; }
    bool GetIsRightHand() const { return m_isRightHand; }
    void SetIsRightHand(bool right) { m_isRightHand = right; }

    // Places the slab on the project while enabled.
    void Update(const KZ::VRWorldTransform& world, BaseProject& project);

    // The two planes (near, then far) in project coordinates for a viewer at the world
    // transform's pivot looking along −z of its combined matrix, keeping what lies between
    // 0.4 and `width` in front of the viewer.
    static void ComputeSlab(const KZ::VRWorldTransform& world, const ITransformation& transformation, float width,
                            glm::vec4& nearPlane, glm::vec4& farPlane);

private:
    bool m_isEnabled = false;
    bool m_isRightHand = false;
};
