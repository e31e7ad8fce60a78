#pragma once
// The coordinate tool's controller: each frame it reads where the tip is, in the scene
// ("World", metres) or in the open project ("Object", the project's unit); a touch-pad click
// switches between the two, a trigger release puts the project's crosshair at the tip (a
// hidden crosshair stays hidden). A red point marks the tip, except while key frames are
// captured. The controller's display shows the system, the unit and the reading.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "toolchain/controllerdisplay.h"
#include "toolchain/defaulttoolscene.h"
#include "toolchain/handedservices.h"
#include "toolchain/projecttoolservices.h"

class CoordinateReaderScene : public DefaultToolScene, public HandedServices<ProjectToolServices> {
public:
    using DefaultToolScene::DefaultToolScene;

    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;

    // The tip in the chosen system; sets the unit shown.
    glm::vec3 ComputeReading(const KZ::VR::IController& controller);
    // "World" (metres) or "Object" (the project's unit); the pad switches between them.
    std::string_view GetCoordinateSystem() const { return m_inWorld ? "World" : "Object"; }
    const std::string& GetUnitText() const { return m_unitText; }
    const glm::vec3& GetReading() const { return m_reading; }
    // The display's two texts: the system and unit, then the three values with two decimals.
    std::vector<std::string> DisplayLines();
    const ControllerDisplay& GetDisplay() const { return m_display; }

private:
    void FillDisplay();

    glm::vec3 m_reading{0.0f};
    bool m_inWorld = true;
    std::string m_unitText = "m";
    std::string m_projectUnit;
    // The first line in the font "Small" at (10, 20), the values below at (10, 40).
    ControllerDisplay m_display{{{"", {10.0f, 20.0f}, "Small", false}, {"", {10.0f, 40.0f}, "Small", true}}};
};
