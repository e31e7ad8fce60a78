#pragma once
// The drone director's menu: the studio camera's focus and switch, the teleprompter (shown,
// script, scroll speed, font size, single-script mode) and the mirror size. Settings are kept
// in the configuration and saved at every change; a stored font size outside the six sizes is
// taken as the nearest one. Frame thread only.
#include <memory>
#include <string>
#include <string_view>

#include "menustates/actiontable.h"
#include "toolchain/components/dronedirectortool/dronedirectorservices.h"
#include "toolchain/toolmenuhandler.h"

class ComponentRegistry;
class DroneCamera;
class Teleprompter;

class DroneDirectorToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = DroneDirectorToolMenuHandler;
    static constexpr const char* k_fontNames[6] = {"Large", "Medium", "Regular", "Small", "Smaller", "Smallest"};

    DroneDirectorToolMenuHandler(Toolchain* toolchain, DroneDirectorServices services);
    ~DroneDirectorToolMenuHandler() override;

    void Update(float dt) override;
    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
    void SetDisabled(bool disabled) override;
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    using ToolMenuHandler::EventReceiver_OnEvent;
    // Whether the menu handles an action (what its layouts are checked against).
    static bool KnowsAction(std::string_view name);

    KZ::GUIElement* GetRoot() const { return m_root; }
    const std::string& GetSelectedScript() const { return m_selectedScript; }
    void RebuildScriptList();
    // The stored font size, within 0 to 5.
    int FontSize() const;

private:
    using MenuTable = ActionTable<DroneDirectorToolMenuHandler, MenuEvent>;
    static const MenuTable& Actions();
    DroneCamera* Drone() const;
    Teleprompter* Prompter() const;
    void OnSwapFocus(const MenuEvent& event);
    void OnScrollSpeed(const MenuEvent& event);
    void OnMirrorSize(const MenuEvent& event);
    void SetFocusLabel();
    void SetFont(int index);
    bool IsRight() const { return m_toolchain && m_toolchain->IsRightHand(); }

    DroneDirectorServices m_services;
    std::string m_selectedScript;
    std::unique_ptr<KZ::GUIElement> m_template;
    KZ::GUIElement* m_root = nullptr;
    bool m_refresh = false;
};

void RegisterDroneDirectorTool(ComponentRegistry& registry, const DroneDirectorServices& services);
