#pragma once
// The measuring tool's menu: undo and clear of lengths and angles, the angle-mode box, and the
// two settings "measureLineSegments" and "measureWithinCutplanes", shared by both hands: a
// change on one hand refreshes the other hand's boxes on its next update.
#include <memory>

#include "toolchain/components/measuringtool/measuringtoolservices.h"
#include "toolchain/toolmenuhandler.h"

class MeasuringToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = MeasuringToolMenuHandler;
    MeasuringToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain,
                             std::shared_ptr<const MeasuringToolServices> services);

    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
    bool ListensToWristMenu() const override { return true; }
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    using ToolMenuHandler::EventReceiver_OnEvent;
    // Refreshes this hand's boxes when the other hand changed a setting, and clears the flags.
    void Update(float dt);
    // The angle box and the readout follow the manager's mode.
    void SyncAngleCheckbox();

    bool IsAngleChecked() const { return m_angleChecked; }
    bool IsLineSegmentsChecked() const { return m_lineSegmentsChecked; }
    bool IsWithinCutplanesChecked() const { return m_withinCutplanesChecked; }

private:
    void SetBoxesFromConfig();

    Toolchain& m_toolchain;
    std::shared_ptr<const MeasuringToolServices> m_services;
    bool m_rightHand;
    bool m_menuLoaded = false;
    bool m_angleChecked = false;
    bool m_lineSegmentsChecked = false;
    bool m_withinCutplanesChecked = false;
};
