#pragma once
// The onion tracker's menu: series numbers and trails shown (settings shared by both hands,
// whose menus refresh each other), colour-series mode, the frame skip and the colour. A colour
// that is no whole number from 0 to 7, or a frame skip that is no number of at least 1,
// changes nothing.
#include <string_view>

#include "menustates/actiontable.h"
#include "toolchain/projecttoolservices.h"
#include "toolchain/toolmenuhandler.h"

class OnionTrackerToolScene;
namespace KZ {
class GUIElement;
}

class OnionTrackerToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = OnionTrackerToolMenuHandler;
    static constexpr const char* k_layout = "OnionTrackerToolMenu.xml";

    OnionTrackerToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain,
                                std::shared_ptr<const ProjectToolServices> services);

    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
    void SetDisabled(bool disabled) override;
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    using ToolMenuHandler::EventReceiver_OnEvent;
    // Whether the menu handles an action (what its layout is checked against).
    static bool KnowsAction(std::string_view name);
    // Refreshes this hand's check boxes when the other hand changed the shared settings.
    void Update(float dt);

    // The loaded menu (null before loading).
    KZ::GUIElement* GetRoot() const { return m_menu; }

private:
    using MenuTable = ActionTable<OnionTrackerToolMenuHandler, MenuEvent>;
    static const MenuTable& Actions();
    OnionTrackerToolScene* Scene() const;
    // A setting both hands show, saved; the other hand's boxes follow.
    void SetSharedSetting(const char* key, bool value);
    void OnFrameSkip(const MenuEvent& event);
    void ShowFrameSkip(int frames);
    void SetCheck(const char* name, bool checked);
    void FlagOtherHand();

    Toolchain& m_toolchain;
    std::shared_ptr<const ProjectToolServices> m_services;
    bool m_rightHand;
    KZ::GUIElement* m_menu = nullptr;  // owned by the menu machine once loaded
};
