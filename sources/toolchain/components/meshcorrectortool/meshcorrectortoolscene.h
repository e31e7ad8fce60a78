#pragma once
// The mesh corrector's controller: the touch pad is a two-sided dial whose side 1 (fifty
// detents, wrapping) sets the radius of the cut disc, and the model's "trackpad" and "arrow"
// nodes turn with it. A touch turns the dial only after the finger has rested 0.3 s, and a
// pressed pad never turns it. Frame thread only.
#include "toolchain/defaulttoolscene.h"
#include "toolchain/trackpaddial.h"

class MeshCorrectorToolScene : public DefaultToolScene {
public:
    static constexpr float k_radiusStep = 0.0008f;
    static constexpr float k_touchDelay = 0.3f;

    explicit MeshCorrectorToolScene(Toolchain* toolchain);

    bool OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;
    void SetHand(bool right) override;
    void DrawController(const KZ::VR::IController& controller) override;

    // (detent of side 1 + 1) × 0.0008: 0.0008 at detent 0 to 0.04 at detent 49.
    float GetCutRadius() const { return float(m_dial.step[1] + 1) * k_radiusStep; }
    const TrackpadDial2& GetDial() const { return m_dial; }
    TrackpadDial2& GetDial() { return m_dial; }

private:
    TrackpadDial2 m_dial;
    float m_touchTimer = 0.0f;
    KZ::VR::IControllerPtr m_touching;
    bool m_captured = false;
    KZ::SceneNode* m_arrow = nullptr;
    KZ::SceneNode* m_trackpad = nullptr;
    glm::mat4 m_arrowRest{1.0f};
    glm::mat4 m_trackpadRest{1.0f};
};
