#include "toolchain/defaulttoolobjectmover.h"

#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"

void DefaultToolObjectMover::Grab(ObjectScene& scene, int hand, const glm::mat4& pose, const glm::vec3& tip) {
    if (!Valid(hand) || IsGrabbing(hand)) return;
    std::shared_ptr<InteractiveObject> object = scene.GetClosestObject(tip, k_tolerance);
    if (!object) return;
    const size_t h = static_cast<size_t>(hand);
    m_grabbed[h] = object;
    m_offset[h] = glm::inverse(pose) * object->GetModelMatrix();
    object->m_grabbed = true;
    object->m_wasGrabbed = true;
    object->OnGrab();
}

void DefaultToolObjectMover::Move(int hand, const glm::mat4& pose) {
    if (!IsGrabbing(hand)) return;
    const size_t h = static_cast<size_t>(hand);
    InteractiveObject& object = *m_grabbed[h];
    if (!object.IsMovable()) return;
    object.SetModelMatrix(pose * m_offset[h]);
    object.m_moved = true;
}

void DefaultToolObjectMover::Release(int hand) {
    if (!IsGrabbing(hand)) return;
    std::shared_ptr<InteractiveObject> object = std::move(m_grabbed[static_cast<size_t>(hand)]);
    object->m_grabbed = false;
    object->OnRelease();
}
