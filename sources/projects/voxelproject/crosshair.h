#pragma once
// A three-axis marker an outside program places in the open volume, to show the user where
// it points. Kept in the project's own coordinates (origin at the volume's centre, physical
// units); drawn each frame while shown, with arms along the room's axes of a fixed length.
// Drawn on this engine only. Frame thread only.
#include <glm/vec3.hpp>

class BaseProject;

class Crosshair {
public:
    static constexpr float k_armHalfLength = 0.025f;
    static constexpr float k_vertexSize = 0.003f;

    // `project` owns the marker and outlives it; the geometry goes to the project's session.
    explicit Crosshair(const BaseProject& project);

    void SetVisible(bool visible) { m_visible = visible; }
    bool GetVisible() const { return m_visible; }
    void SetPosition(const glm::vec3& position) { m_position = position; }
    glm::vec3 GetPosition() const { return m_position; }
    // Adds the three arms to the geometry renderer for this frame.
    void Update();

private:
    const BaseProject& m_project;
    glm::vec3 m_position{0.0f};
    bool m_visible = false;
};
