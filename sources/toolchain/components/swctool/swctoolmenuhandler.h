#pragma once
// The skeleton tracing tool's panel: the mode boxes (retype, Sholl, linking), the per-hand cut
// and radius lock, the type list, and the assisted tab with the hand's intensity snap, the
// helper graph's radius and its calculate and clear buttons. Events of the wrist menu reach it
// too.
#include <cstdint>
#include <memory>
#include <string_view>

#include "menustates/actiontable.h"
#include "toolchain/components/swctool/swctoolservices.h"
#include "toolchain/toolmenuhandler.h"

class SWCToolLogic;
class VoxelProject;
enum class SWCToolMode : int32_t;

class SWCToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = SWCToolMenuHandler;
    static constexpr const char* k_layout = "SWCToolMenu.xml";

    SWCToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain,
                       std::shared_ptr<const SWCToolServices> services);

    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
    bool ListensToWristMenu() const override { return true; }
    void SetDisabled(bool disabled) override;
    // A new project: both hands' snap channels off and the helper graph cleared.
    void Reset() override;
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    using ToolMenuHandler::EventReceiver_OnEvent;
    // Whether the menu handles an action (what its layout is checked against).
    static bool KnowsAction(std::string_view name);
    // Keeps the counting-points box current.
    void Update(float dt);

    SWCToolLogic* GetLogic() const;
    void ResetTabs();
    void ShowTab();
    void SetCalculationControlsEnabled(bool enabled);
    void RefreshModeCheckboxes();
    int GetCurrentTab() const { return m_currentTab; }
    KZ::GUIElement* GetRoot() const { return m_root; }

private:
    using MenuTable = ActionTable<SWCToolMenuHandler, MenuEvent>;
    static const MenuTable& Actions();
    VoxelProject* Project() const;
    // This hand's one of a per-hand checkbox's settings, saved.
    void SetHandSetting(const char* rightKey, const char* leftKey, bool value);
    void OnAssistedTracing(const MenuEvent& event);
    void OnSelectType(const MenuEvent& event);
    // A mode box: its mode when checked, placing when cleared; only with a project.
    void SetModeFromBox(const MenuEvent& event, SWCToolMode on);
    void OnShowCountingPoints(const MenuEvent& event);
    void OnClearNodes(const MenuEvent& event);
    void OnCalculateNodes(const MenuEvent& event);
    void OnHelperGraphRadius(const MenuEvent& event);
    bool RightHand() const;
    void SelectTab(int tab);

    Toolchain& m_toolchain;
    std::shared_ptr<const SWCToolServices> m_services;
    // Owned by the menu machine once loaded; forgotten when the tool leaves the hand.
    KZ::GUIElement* m_root = nullptr;
    int m_currentTab = 0;
};
