#pragma once
// The key-frame tool's controller: circular motion on the touch pad turns a dial of twelve
// detents, and each frame in which the detent changed moves the key-frame time by 100 ms
// (down: forward, up: back; a wrap counts by its direction), applying the tracks so the scene
// shows the animation at the cursor; in move mode the key frame under the cursor travels
// along. A 150 x 75 display above the controller shows the time and the key frame under the
// cursor. Frame thread only.
#include <memory>
#include <string>

#include "toolchain/components/keyframetool/keyframetoolservices.h"
#include "toolchain/defaulttoolscene.h"
#include "toolchain/trackpaddial.h"

namespace KZ {
class Texture;
}

class KeyFrameToolScene : public DefaultToolScene {
public:
    static constexpr int k_displayWidth = 150;
    static constexpr int k_displayHeight = 75;
    static constexpr float k_displaySize = 0.04f;

    KeyFrameToolScene(Toolchain* toolchain, KeyFrameToolServices services);
    ~KeyFrameToolScene() override;

    bool OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;
    bool IsHidden() const override { return false; }

    // The display's text: the time in seconds and the number of the key frame under the cursor.
    std::string GetDisplayText() const;
    // " #n " for the n-th key frame covering the current time, "None" otherwise.
    std::string GetKeyFrameLabel() const;
    TrackpadDial1& GetDial() { return m_dial; }
    // Applies one frame's detent change (the dial's detent now).
    void StepTo(int detent);
    // Draws the display's text (again only when it changed: the same picture) and shows the
    // display above the controller.
    void DrawDisplay();
    // The text the display shows and its texture (null before the first draw or without GL).
    const std::string& GetDisplayShown() const { return m_displayText; }
    const std::shared_ptr<KZ::Texture>& GetDisplayTexture() const { return m_display; }

private:
    KeyFrameToolServices m_services;
    TrackpadDial1 m_dial;
    int m_previousDetent = 0;
    int m_detentBefore = 0;
    std::shared_ptr<KZ::Texture> m_display;
    std::string m_displayText;
};
