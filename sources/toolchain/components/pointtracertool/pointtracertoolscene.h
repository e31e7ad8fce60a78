#pragma once
// The point tracer's controller: the current tracer colour (0 Red .. 6 Violet, 7 the eraser,
// which remembers the colour before it), the frame dial on the touch pad and the lines of the
// controller's small display (the target frame and the colour), redrawn when they change.
#include <memory>
#include <string>
#include <vector>

#include "toolchain/components/pointtracertool/framedial.h"
#include "toolchain/controllerdisplay.h"
#include "toolchain/defaulttoolscene.h"
#include "toolchain/handedservices.h"
#include "toolchain/projecttoolservices.h"

class PointTracerToolScene : public DefaultToolScene, public HandedServices<ProjectToolServices> {
public:
    static constexpr int k_eraser = 7;

    using DefaultToolScene::DefaultToolScene;

    bool OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;

    // The colour modulo 8 (with the sign of the stored value) and its name.
    int GetTracerColor() const { return m_color % 8; }
    std::string GetTracerColorName() const;
    // The colour before becomes the one RestoreTracerColor returns to, unless it is the eraser;
    // the menu's radio button follows.
    void SetTracerColor(int colour);
    void RestoreTracerColor();
    const FrameDial& GetDial() const { return m_dial; }
    // "Frame: n" and the colour (or "ERASER MODE"), with the display's colour tags.
    std::vector<std::string> DisplayLines();
    const ControllerDisplay& GetDisplay() const { return m_display; }

private:
    void SelectInMenu(int colour);
    void FillDisplay();

    FrameDial m_dial;
    int m_color = 0;
    int m_previousColor = 0;
    // Both lines in the font "Regular", at (10, 30) and (10, 60).
    ControllerDisplay m_display{{{"", {10.0f, 30.0f}, "Regular", false}, {"", {10.0f, 60.0f}, "Regular", false}}};
};
