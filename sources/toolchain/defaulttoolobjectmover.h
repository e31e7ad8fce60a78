#pragma once
// Grabbing scene objects with the grip: the object the hand's tip touches is taken when the
// grip goes down, follows the hand while held (keeping its pose relative to the hand) and is
// let go when the grip comes up. Both hands grab independently.
#include <array>
#include <memory>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

class InteractiveObject;
class ObjectScene;

class DefaultToolObjectMover {
public:
    // How far outside an object the tip still takes it, in metres.
    static constexpr float k_tolerance = 0.02f;

    // `pose` is the hand's world pose, `tip` its pointer tip in the world.
    void Grab(ObjectScene& scene, int hand, const glm::mat4& pose, const glm::vec3& tip);
    void Move(int hand, const glm::mat4& pose);
    void Release(int hand);
    bool IsGrabbing(int hand) const { return Valid(hand) && m_grabbed[static_cast<size_t>(hand)] != nullptr; }

private:
    static bool Valid(int hand) { return hand == 0 || hand == 1; }

    std::array<std::shared_ptr<InteractiveObject>, 2> m_grabbed;
    std::array<glm::mat4, 2> m_offset{glm::mat4(1.0f), glm::mat4(1.0f)};
};
