#pragma once
// The drone director's hand: the studio camera sits on a selfie stick beyond the controller;
// the trigger held moves it with the stick's end, its release places it there and tells the
// room. The radial menu lengthens and shortens the stick, switches the camera on and off and
// its focus between the data and the user. Frame thread only.
#include <memory>

#include <glm/vec3.hpp>

#include "toolchain/components/dronedirectortool/dronedirectorservices.h"
#include "toolchain/components/dronedirectortool/selfiestick.h"
#include "toolchain/toolcomponent.h"

class RadialMenuComponent;

class DroneDirectorToolLogic : public ToolComponent {
public:
    using TypeFamily = DroneDirectorToolLogic;
    DroneDirectorToolLogic(Toolchain* toolchain, DroneDirectorServices services);

    bool OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Update(float dt) override;

    void ToggleCamera();
    void ToggleFocusMode();
    void SetExtending() { m_extending = true; }
    void SetShortening() { m_shortening = true; }
    void StopStick();

    float GetStickLength() const { return m_stick.length; }
    bool IsPlacing() const { return m_placing; }
    // Where the drone goes for this controller: the stick's end, 0.05 above it, in the scene.
    glm::vec3 DronePosition(const KZ::VR::IController& controller) const;

private:
    RadialMenuComponent* Radial();
    glm::vec3 StickTip(const KZ::VR::IController& controller) const;
    glm::vec3 Scene(const glm::vec3& tracking) const;

    DroneDirectorServices m_services;
    SelfieStick::State m_stick;
    bool m_placing = false;
    bool m_extending = false;
    bool m_shortening = false;
    RadialMenuComponent* m_preparedRadial = nullptr;
};
