#pragma once
// The counting tool's menu: the colour and channel choices, the proofreading stride and
// display, and the commands that change data for good (the automatic count, deleting every
// point, the proofreading sessions, the counted points as a mask), which run only after the
// pressing controller's trigger has stayed down for a while: one second, two for deleting
// every point. Releasing earlier, or the button's own release event, disarms.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "menustates/actiontable.h"
#include "toolchain/components/countingtool/countingtoolservices.h"
#include "toolchain/toolmenuhandler.h"

namespace KZ {
class GUIElement;
}
class CountingPointManager;

class CountingToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = CountingToolMenuHandler;
    // In the order a frame handles them when more than one is armed.
    enum Command {
        k_none = -1,
        k_runTiled = 0,
        k_deleteAll,
        k_startProofread,
        k_setupProofread,
        k_resumeSession,
        k_saveSession,
        k_createRoi,
        k_commandCount
    };
    enum Tab { k_manualTab = 0, k_automatedTab, k_proofreadTab };
    static constexpr float k_holdSeconds = 1.0f;
    static constexpr float k_deleteAllSeconds = 2.0f;

    CountingToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain,
                            std::shared_ptr<const CountingToolServices> services);

    static constexpr const char* k_layout = "CountingToolMenu.xml";

    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
    void SetDisabled(bool disabled) override;
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    // Arms the command a button's press names.
    void EventReceiver_OnEvent(const ToolCommandEvent& event) override;
    // Whether the menu's menu events or commands handle an action (what its layouts are
    // checked against).
    static bool KnowsAction(std::string_view name);
    // Measures the hold of an armed command and runs it once the hold is long enough.
    void Update(float dt);

    // The armed command that runs first, or k_none.
    int GetArmedCommand() const;
    float GetHoldTime() const { return m_holdTime; }
    // 0..1 of the hold the armed command needs.
    float GetProgress() const;
    // The shown tab (Tab).
    int GetMode() const { return m_mode; }
    KZ::GUIElement* GetRoot() const { return m_root; }
    // The shown tab's controls from the settings and the project's points.
    void RefreshMenu();

    // The session buttons by the proofreading state: calculating regions outside a session,
    // starting one once there are regions, saving during one.
    void UpdateSessionButtons();

private:
    using MenuTable = ActionTable<CountingToolMenuHandler, MenuEvent>;
    using CommandTable = ActionTable<CountingToolMenuHandler, ToolCommandEvent>;
    static const MenuTable& Actions();
    static const CommandTable& Commands();
    CountingPointManager* Points() const;
    // The points while a menu event is handled (its receiver handles none without them).
    CountingPointManager& EventPoints() const;
    void OnColour(const MenuEvent& event);
    void OnChannel(const MenuEvent& event);
    void OnShowPoints(const MenuEvent& event);
    void OnShowOutsideRoi(const MenuEvent& event);
    void OnResolution(const MenuEvent& event);
    // A checkbox's setting saved, `then` run with the points and the new value, both hands told.
    void ToggleSetting(const char* variable, const MenuEvent& event, void (*then)(CountingPointManager&, bool) = nullptr);
    void OnKernelSize(const MenuEvent& event);
    // A command's press arms it; its release from the arming controller ends a hold early.
    void OnArm(int command, const ToolCommandEvent& event);
    void OnRelease(int command, const MenuEvent& event);
    template <int Command>
    void Arm(const ToolCommandEvent& event) {
        OnArm(Command, event);
    }
    template <int Command>
    void Release(const MenuEvent& event) {
        OnRelease(Command, event);
    }
    void Disarm();
    // What the armed command does once its hold is long enough.
    void Complete(int command, CountingPointManager& points);
    void RefreshProofreadTab(CountingPointManager* points);
    void SetProofreadStride(const MenuEvent& event, CountingPointManager& points);
    // The stride slider (range and value) and the stride's share of the regions.
    void ShowStride(int maxStride, float sliderValue, float percent);
    void ShowRegionCount(bool shown, int shownRegions, int regions);
    void SelectTab(int mode);
    // The armed command's bar, 0..100 percent.
    void ShowProgress(float percent);
    // The other hand's menu refreshes; this hand's flag is cleared.
    void NotifyOtherHand();

    Toolchain& m_toolchain;
    std::shared_ptr<const CountingToolServices> m_services;
    bool m_rightHand;
    // Owned by the menu machine once loaded; forgotten when the tool leaves the hand.
    KZ::GUIElement* m_root = nullptr;
    int m_mode = 0;
    // One bit per armed Command.
    unsigned m_armed = 0;
    int m_commandController = 0;
    float m_holdTime = 0.0f;
};
