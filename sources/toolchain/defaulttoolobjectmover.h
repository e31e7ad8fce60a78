#pragma once
// Grabbing scene objects with the grip: the object the hand's tip touches is taken when the
// grip goes down, follows the hand while held (keeping its pose relative to the hand) and is
// let go when the grip comes up. When both hands hold one object that may be scaled, the
// object turns with the line between the hands and scales with their distance about the
// hands' midpoint. The mover holds objects weakly: an object its owner destroys ends the grab.
// The toolchain manager drives one for both hands; a tool list that names this class gets it.
#include <array>
#include <memory>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "toolchain/toolcomponent.h"

class InteractiveObject;
class ObjectScene;

class DefaultToolObjectMover : public ToolComponent {
public:
    using TypeFamily = DefaultToolObjectMover;
    explicit DefaultToolObjectMover(Toolchain* toolchain = nullptr) : ToolComponent(toolchain) {}

    // How far outside an object the tip still takes it, in metres.
    static constexpr float k_tolerance = 0.02f;

    // A hand this frame: its world pose and pointer tip; absent hands move nothing.
    struct Hand {
        bool present = false;
        glm::mat4 pose{1.0f};
        glm::vec3 tip{0.0f};
    };

    // `pose` is the hand's world pose, `tip` its pointer tip in the world.
    void Grab(ObjectScene& scene, int hand, const glm::mat4& pose, const glm::vec3& tip);
    // One hand: the object keeps its pose relative to the hand.
    void Move(int hand, const glm::mat4& pose);
    // Both hands of this frame (0 right, 1 left); a two-handed hold is computed once.
    void MoveHands(const std::array<Hand, 2>& hands);
    void Release(int hand);
    bool IsGrabbing(int hand) const { return Valid(hand) && !m_grabbed[static_cast<size_t>(hand)].expired(); }
    bool IsTwoHanded() const;

private:
    static bool Valid(int hand) { return hand == 0 || hand == 1; }
    // Starts the two-handed hold from the hands' poses now.
    void BeginPair(const std::array<Hand, 2>& hands, InteractiveObject& object);
    // The hand's grab of an object that is gone ends here.
    void Forget(size_t hand);

    std::array<std::weak_ptr<InteractiveObject>, 2> m_grabbed;
    std::array<glm::mat4, 2> m_offset{glm::mat4(1.0f), glm::mat4(1.0f)};
    // The last pose and tip the grabbing hands were seen at.
    std::array<Hand, 2> m_last;
    // The two-handed hold: the object's matrix and the hands at its start, and the vector
    // between the tips and their midpoint in the object's frame at that moment.
    bool m_pair = false;
    glm::mat4 m_pairObject{1.0f};
    std::array<glm::vec3, 2> m_pairHands{glm::vec3(0.0f), glm::vec3(0.0f)};
    glm::vec3 m_pairVector{0.0f};
    glm::vec3 m_pairMidpoint{0.0f};
};
