#pragma once
// A grabbable sphere that also keeps a second position beside its world transform: the
// measurement label handles keep their place in the project's own coordinates there, so the
// label stays put on the volume when the project moves.
#include <functional>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "interactiveobject/interactiveobject.h"

class InteractivePointDualTransformation : public InteractiveSphere {
public:
    // `index`: the 1-based number of what the handle belongs to.
    explicit InteractivePointDualTransformation(int index) : m_index(index) {}

    // Sets the world transform as the sphere does, then runs the transform-changed callback,
    // which must be set (an empty one throws std::bad_function_call).
    void SetModelMatrix(const glm::mat4& matrix) override;

    // Stores both; a rotation whose [3][3] is not 1 is reported and stored anyway.
    void SetSecondTransform(const glm::vec3& position, const glm::mat4& rotation);
    void SetOnTransformChanged(std::function<void()> callback) { m_onTransformChanged = std::move(callback); }

    const glm::vec3& GetSecondPosition() const { return m_secondPosition; }
    const glm::mat4& GetSecondRotation() const { return m_secondRotation; }
    int GetIndex() const { return m_index; }
    void SetIndex(int index) { m_index = index; }

private:
    std::function<void()> m_onTransformChanged;
    glm::mat4 m_secondRotation{1.0f};
    glm::vec3 m_secondPosition{0.0f};
    int m_index = 0;
};
