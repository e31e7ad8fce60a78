#pragma once
// The measuring tool's menu: undo and clear of lengths and angles, the angle-mode box, and the
// two settings "measureLineSegments" and "measureWithinCutplanes", shared by both hands: a
// change on one hand refreshes the other hand's boxes on its next update.
#include <memory>
#include <string_view>

#include "menustates/actiontable.h"
#include "toolchain/components/measuringtool/measuringtoolservices.h"
#include "toolchain/toolmenuhandler.h"

class MeasuringToolManager;
class MeasuringToolScene;

class MeasuringToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = MeasuringToolMenuHandler;
    MeasuringToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain,
                             std::shared_ptr<const MeasuringToolServices> services);

    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
    bool ListensToWristMenu() const override { return true; }
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    using ToolMenuHandler::EventReceiver_OnEvent;
    // Whether the menu handles an action (what its layout is checked against).
    static bool KnowsAction(std::string_view name);
    // Refreshes this hand's boxes when the other hand changed a setting, and clears the flags.
    void Update(float dt);
    // The angle box and the readout follow the manager's mode.
    void SyncAngleCheckbox();

    bool IsAngleChecked() const { return m_angleChecked; }
    bool IsLineSegmentsChecked() const { return m_lineSegmentsChecked; }
    bool IsWithinCutplanesChecked() const { return m_withinCutplanesChecked; }

private:
    using MenuTable = ActionTable<MeasuringToolMenuHandler, MenuEvent>;
    static const MenuTable& Actions();
    template <void (MeasuringToolMenuHandler::*Action)(MeasuringToolManager&, const MenuEvent&)>
    void WithManager(const MenuEvent& event) {
        if (MeasuringToolManager* manager = Manager()) (this->*Action)(*manager, event);
    }
    MeasuringToolManager* Manager() const;
    MeasuringToolScene* Scene() const;
    // The scene's length readout back to zero.
    void ZeroLengthReadout();
    void OnUndoLength(MeasuringToolManager& manager, const MenuEvent& event);
    void OnClearLengths(MeasuringToolManager& manager, const MenuEvent& event);
    void OnClearAngles(MeasuringToolManager& manager, const MenuEvent& event);
    void OnUndoAngle(MeasuringToolManager& manager, const MenuEvent& event);
    void OnAngleTool(MeasuringToolManager& manager, const MenuEvent& event);
    void OnWithinCutplanes(MeasuringToolManager& manager, const MenuEvent& event);
    void OnLineSegments(MeasuringToolManager& manager, const MenuEvent& event);
    // A setting both hands show, saved; the other hand's boxes follow.
    void SetSharedSetting(MeasuringToolManager& manager, const char* key, bool value);
    void SetBoxesFromConfig();

    Toolchain& m_toolchain;
    std::shared_ptr<const MeasuringToolServices> m_services;
    bool m_rightHand;
    bool m_menuLoaded = false;
    bool m_angleChecked = false;
    bool m_lineSegmentsChecked = false;
    bool m_withinCutplanesChecked = false;
};
