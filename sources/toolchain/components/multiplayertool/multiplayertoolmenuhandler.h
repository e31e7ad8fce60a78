#pragma once
// The multiplayer tool's menu: the room's other users, each with name, colour, voice volume,
// mute and leader signs and a teleport button; the user's own emotion and mute buttons, the
// teacher role, mirror mode and leaving the room. Both hands may show it: a change in one
// flags the other's, and each hand clears only its own flag. The list is built again when
// its members, names or colours change, not every frame, and never under a held slider or
// button; a new leader or state only refreshes signs and buttons. Frame thread only.
#include <memory>
#include <string>
#include <string_view>

#include "menustates/actiontable.h"
#include "toolchain/components/multiplayertool/multiplayertoolservices.h"
#include "toolchain/components/multiplayertool/multiplayeruserlist.h"
#include "toolchain/toolmenuhandler.h"

class ComponentRegistry;
class MultiplayerClient;
namespace KZ {
class GUIElement;
}

class MultiplayerToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = MultiplayerToolMenuHandler;
    static constexpr float k_itemPoints = 165.0f;
    static constexpr const char* k_emotions[5] = {"neutral", "happy", "sad", "angry", "party"};

    MultiplayerToolMenuHandler(Toolchain* toolchain, MultiplayerToolServices services);
    ~MultiplayerToolMenuHandler() override;

    // ToolComponent
    void Update(float dt) override;
    // ToolMenuHandler
    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
    void SetDisabled(bool disabled) override;
    bool ListensToWristMenu() const override { return true; }
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    using ToolMenuHandler::EventReceiver_OnEvent;
    // Whether the menu handles an action (what its layouts are checked against).
    static bool KnowsAction(std::string_view name);

    // The menu this handler fills; null while its tool is not in the hand.
    KZ::GUIElement* GetRoot() const { return m_root; }
    // Times the user list was built.
    int GetBuildCount() const { return m_builds; }

private:
    using MenuTable = ActionTable<MultiplayerToolMenuHandler, MenuEvent>;
    static const MenuTable& Actions();
    MultiplayerClient* Client() const;
    // The client's state (MultiplayerClient's), 0 without one.
    int RoomState() const;
    void OnUserVolume(const MenuEvent& event);
    void OnDisconnect(const MenuEvent& event);
    void OnTeleportTo(const MenuEvent& event);
    void OnEmotion(const MenuEvent& event);
    void OnSetTeacher(const MenuEvent& event);
    void OnMirrorMode(const MenuEvent& event);
    void BuildUserList();
    // The leader signs and the role and leave buttons, over the listed members.
    void RefreshRoles();
    // True while a hand drags a listed voice slider or holds a listed teleport button.
    bool IsItemHeld() const;
    void RefreshEmotions();
    void RefreshMute();
    void FlagOtherMenu();
    void RegisterRoot();
    MultiplayerUserList ReadUsers() const;
    void SetColour(const char* element, const char* variable);
    bool IsRight() const { return m_toolchain && m_toolchain->IsRightHand(); }

    MultiplayerToolServices m_services;
    std::unique_ptr<KZ::GUIElement> m_template;
    KZ::GUIElement* m_root = nullptr;
    MultiplayerUserList m_last;
    int m_builds = 0;
};

// Makes the tool's two components known by their names in the tool list.
void RegisterMultiplayerTool(ComponentRegistry& registry, const MultiplayerToolServices& services);
