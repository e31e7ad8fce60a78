#pragma once
// The multiplayer tool's hand: its radial menu throws confetti over the room ("Party Mode"),
// mutes the microphone and steps the podium's slides; a slide that is a shared session
// (".qvc") offers to launch it through the confirmation prompt instead; a held trigger makes
// confetti stream from the controller. Usable only while the room is joined. Frame thread
// only.
#include <filesystem>
#include <memory>
#include <string>

#include "toolchain/components/multiplayertool/multiplayertoolservices.h"
#include "toolchain/toolcomponent.h"

class RadialMenuComponent;

class MultiplayerToolLogic : public ToolComponent {
public:
    using TypeFamily = MultiplayerToolLogic;
    MultiplayerToolLogic(Toolchain* toolchain, MultiplayerToolServices services);

    bool OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Update(float dt) override;
    bool IsHidden() const override { return false; }
    bool IsDisabled() const override;

    // The radial actions.
    void Party();
    void ToggleMute();
    void StepSlide(bool forward);
    // The prompt's options for a session slide.
    void Launch();
    void Decline();

    bool IsNormalLayout() const { return m_normalLayout; }
    bool IsRadialDirty() const { return m_radialDirty; }
    const std::string& GetDeclinedPath() const { return m_declinedPath; }

private:
    void RebuildRadialMenu();
    void LayOutNormalSections(RadialMenuComponent& radial);
    void SetMuteSection(RadialMenuComponent& radial);
    // The session file on display, or false.
    bool SessionSlide(std::filesystem::path& path) const;
    bool ClientActive() const;
    // Tells an active room that this hand's confetti ends.
    void EndConfetti();
    RadialMenuComponent* Radial();

    MultiplayerToolServices m_services;
    bool m_normalLayout = true;
    bool m_radialDirty = true;
    std::string m_declinedPath;
    // The radial menu whose fixed sections are set; the framework makes it on first use.
    RadialMenuComponent* m_preparedRadial = nullptr;
};
