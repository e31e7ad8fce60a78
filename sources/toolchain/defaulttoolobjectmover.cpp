/*
 * Carries grabbed objects by matrices recorded at the start of a hold. With one hand the object
 * follows through an offset in the hand's frame; with two, each frame is computed from the
 * object's matrix at the start of the pair, so rounding does not build up. Grab starts either kind
 * of hold, MoveHands picks between them, and Release turns a pair back into a one-hand hold.
 */
#include "toolchain/defaulttoolobjectmover.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"

namespace {

bool Finite(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}

// Half of the turn that carries `from` onto `to` (the vectors as they are, not normalised).
glm::quat HalfTurn(const glm::vec3& from, const glm::vec3& to) {
    const glm::vec3 axis = glm::cross(from, to);
    glm::quat q(glm::dot(from, to) + 1.0f, axis.x, axis.y, axis.z);
    const float length = glm::length(q);
    // Opposed unit vectors give w = -1 + 1 = 0 and a zero axis, which cannot be normalised; the
    // identity is returned instead of NaN.
    if (!(length > 0.0f) || !std::isfinite(length)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    q /= length;
    if (q.w > 0.9999999f) {
        // Too close to the identity for a spherical blend.
        const glm::vec3 v = glm::vec3(q.x, q.y, q.z) * 0.5f;
        return glm::normalize(glm::quat((1.0f - q.w) * 0.5f + q.w, v.x, v.y, v.z));
    }
    return glm::slerp(glm::quat(1.0f, 0.0f, 0.0f, 0.0f), q, 0.5f);
}

}  // namespace

void DefaultToolObjectMover::Grab(ObjectScene& scene, int hand, const glm::mat4& pose, const glm::vec3& tip) {
    if (!Valid(hand) || IsGrabbing(hand)) return;
    std::shared_ptr<InteractiveObject> object = scene.GetClosestObject(tip, k_tolerance);
    if (!object) return;
    const size_t h = static_cast<size_t>(hand);
    m_grabbed[h] = object;
    // The object's pose seen from the hand; Move multiplies it back. Without rotation, a hand at x
    // = 1 and an object at x = 3 store an offset of 2, so a hand moved to x = 2 puts the object at
    // x = 4.
    m_offset[h] = glm::inverse(pose) * object->GetModelMatrix();
    m_last[h] = Hand{true, pose, tip};
    // Read before the flag is set, so a second hand joining the hold does not call OnGrab again.
    const bool firstGrab = !object->m_grabbed;
    object->m_grabbed = true;
    object->m_wasGrabbed = true;
    if (firstGrab) object->OnGrab();
    const size_t other = 1 - h;
    // BeginPair reads both entries of m_last, so this hand's entry has to be stored above first.
    // The other hand's entry is where it was last seen.
    if (object->IsScalable() && m_grabbed[other].lock() == object) BeginPair(m_last, *object);
}

void DefaultToolObjectMover::BeginPair(const std::array<Hand, 2>& hands, InteractiveObject& object) {
    m_pair = true;
    m_pairObject = object.GetModelMatrix();
    m_pairHands = {glm::vec3(hands[0].pose[3]), glm::vec3(hands[1].pose[3])};
    const glm::mat4 inverse = glm::inverse(m_pairObject);
    // The tips are taken into the object's frame at the start; MoveHands uses the same frozen
    // frame, which makes the two vectors and midpoints comparable.
    const glm::vec3 right(inverse * glm::vec4(hands[0].tip, 1.0f));
    const glm::vec3 left(inverse * glm::vec4(hands[1].tip, 1.0f));
    m_pairVector = right - left;
    m_pairMidpoint = (right + left) * 0.5f;
}

bool DefaultToolObjectMover::IsTwoHanded() const { return m_pair && IsGrabbing(0) && IsGrabbing(1); }

void DefaultToolObjectMover::Forget(size_t hand) {
    m_grabbed[hand].reset();
    m_pair = false;
}

void DefaultToolObjectMover::Move(int hand, const glm::mat4& pose) {
    if (!Valid(hand)) return;
    const size_t h = static_cast<size_t>(hand);
    const std::shared_ptr<InteractiveObject> object = m_grabbed[h].lock();
    if (!object) {
        Forget(h);
        return;
    }
    // Recorded even for an object that cannot move, because Release derives the remaining hand's
    // offset from this pose.
    m_last[h].pose = pose;
    if (!object->IsMovable()) return;
    object->SetModelMatrix(pose * m_offset[h]);
    object->m_moved = true;
}

void DefaultToolObjectMover::MoveHands(const std::array<Hand, 2>& hands) {
    // A hand that is absent this frame keeps its last pose and tip, so a two-handed hold carries
    // on with that hand standing still.
    for (size_t h = 0; h < 2; ++h)
        if (!m_grabbed[h].expired() && hands[h].present) m_last[h] = hands[h];
    if (!IsTwoHanded()) {
        // A hand whose object is gone goes through Move even when absent, since Move is what
        // clears the dead grab and the pair flag.
        for (int hand = 0; hand < 2; ++hand)
            if (hands[static_cast<size_t>(hand)].present || m_grabbed[static_cast<size_t>(hand)].expired())
                Move(hand, hands[static_cast<size_t>(hand)].pose);
        return;
    }
    const std::shared_ptr<InteractiveObject> object = m_grabbed[0].lock();
    if (!object || !object->IsMovable()) return;
    // Both hands at one point at the start give no scale to compare with: the object keeps its
    // size (and follows the turn and the midpoint only).
    const float d0 = glm::distance(m_pairHands[0], m_pairHands[1]);
    const float d1 = glm::distance(glm::vec3(m_last[0].pose[3]), glm::vec3(m_last[1].pose[3]));
    // Hands 0.4 apart at the start and 0.6 now give a scale of 1.5. Hands that now coincide give
    // 0, which would collapse the object, so the next line falls back to 1.
    float scale = d0 > 0.0f ? d1 / d0 : 1.0f;
    if (!std::isfinite(scale) || !(scale > 0.0f)) scale = 1.0f;
    const glm::mat4 inverse = glm::inverse(m_pairObject);
    const glm::vec3 right(inverse * glm::vec4(m_last[0].tip, 1.0f));
    const glm::vec3 left(inverse * glm::vec4(m_last[1].tip, 1.0f));
    const glm::vec3 midpoint = (right + left) * 0.5f;
    const glm::quat turn = HalfTurn(m_pairVector, right - left);
    // Read from right to left: the starting midpoint goes to the origin, the object is scaled and
    // turned there, then moved to the present midpoint, and last taken from the starting frame to
    // the world. Scaling or turning before the first shift would swing the object about its own
    // origin instead of the point between the hands.
    const glm::mat4 matrix = m_pairObject * glm::translate(glm::mat4(1.0f), midpoint) * glm::mat4_cast(turn) *
                             glm::scale(glm::mat4(1.0f), glm::vec3(scale)) * glm::translate(glm::mat4(1.0f), -m_pairMidpoint);
    // A matrix with NaN or infinity is dropped and the object keeps its previous pose.
    if (!Finite(matrix)) return;
    object->SetModelMatrix(matrix);
    object->m_moved = true;
}

void DefaultToolObjectMover::Release(int hand) {
    if (!Valid(hand)) return;
    const size_t h = static_cast<size_t>(hand);
    std::shared_ptr<InteractiveObject> object = m_grabbed[h].lock();
    m_grabbed[h].reset();
    if (!object) {
        m_pair = false;
        return;
    }
    const size_t other = 1 - h;
    if (m_grabbed[other].lock() == object) {
        // The other hand holds on alone from the object's pose now.
        m_pair = false;
        // The offset from this hand's own grab is out of date after a two-handed move; keeping it
        // would make the object jump back on the next Move.
        m_offset[other] = glm::inverse(m_last[other].pose) * object->GetModelMatrix();
        return;
    }
    m_pair = false;
    // Reached only when no other hand holds the object, so OnRelease runs once per hold, matching
    // the single OnGrab.
    object->m_grabbed = false;
    object->OnRelease();
}
