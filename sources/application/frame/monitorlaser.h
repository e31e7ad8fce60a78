#pragma once
// The desktop's pointer into a headset's scene: a left-button press over the mirrored headset
// image casts a beam from the viewer through the clicked point; it follows the mouse while
// the button is held and fades over half a second after release. Everyone in the headset sees
// it. Frame thread only.
#include <cstdint>
#include <functional>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "kzframework/kzscreenbuffersizes.h"

class GeometryRenderer;
namespace KZ {
namespace VR {
class IVRBackend;
}
}  // namespace KZ

class MonitorLaser {
public:
    struct Services {
        GeometryRenderer* geometry = nullptr;
        // The VR selector's state (0 desktop, 1 selecting, 2 Oculus, 3 OpenVR) and back end.
        std::function<int32_t()> vrState;
        std::function<KZ::VR::IVRBackend*()> vr;
        std::function<bool()> droneEnabled;
        // The camera's view matrix and the viewer's position in the scene (the VR world
        // transform's transformed centre).
        std::function<glm::mat4()> viewMatrix;
        std::function<glm::vec3()> viewerPosition;
    };
    // A point of one eye's view and whether it is the right eye's.
    struct ViewPoint {
        glm::vec2 point{0.0f};
        bool rightEye = false;
    };

    explicit MonitorLaser(Services services);

    void SetLeftProjection(const glm::mat4& projection) { m_projection[0] = projection; }
    void SetRightProjection(const glm::mat4& projection) { m_projection[1] = projection; }
    bool IsHeld() const { return m_held; }
    void SetHeld(bool held) { m_held = held; }
    // Aims the beam through the cursor, given in view units (the window's height spans -1..1).
    void OnMouse(glm::vec2 position, const KZ::ScreenBufferSizes& sizes);
    // Draws and fades the beam; dt in seconds.
    void Update(float dt);

    ViewPoint MapToView(float u, float v) const;
    // The mirror's lens distortion undone about `centre`.
    static glm::vec2 UndoDistortion(glm::vec2 point, glm::vec2 centre);

    const glm::vec3& GetOrigin() const { return m_origin; }
    const glm::vec3& GetDirection() const { return m_direction; }
    float GetRemaining() const { return m_remaining; }

private:
    Services m_services;
    glm::vec3 m_origin{0.0f};
    glm::vec3 m_direction{0.0f};
    int32_t m_color[3] = {0, 225, 255};
    glm::mat4 m_projection[2] = {glm::mat4(1.0f), glm::mat4(1.0f)};
    float m_fadeTime = 0.5f;
    float m_remaining = 0.0f;
    float m_width = 0.002f;
    bool m_held = false;
};
