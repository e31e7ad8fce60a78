#pragma once
// The transformation tool's menu: the point-set mode (off, surfaces onto the volume, the
// attached volume onto the open one), clearing and confirming the picked pairs, undoing the
// mode's transformation, locking the two projects together, baking the surfaces' alignment into
// the stored meshes and the wrist menu's release. Only one hand has a point-set mode at a time,
// and the lock shows on both hands' panels. Mode and wrist values that are not decimal integers
// change nothing.
#include <memory>
#include <string>
#include <string_view>

#include "menustates/actiontable.h"
#include "toolchain/components/transformtool/transformtoolservices.h"
#include "toolchain/toolmenuhandler.h"

class TransformToolLogic;

class TransformToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = TransformToolMenuHandler;
    static constexpr const char* k_layout = "TransformationToolMenu.xml";

    TransformToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain,
                             std::shared_ptr<const TransformToolServices> services);

    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
    void SetDisabled(bool disabled) override;
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    void EventReceiver_OnEvent(const ToolCommandEvent& event) override;
    // Whether the menu handles an action (what its layout is checked against).
    static bool KnowsAction(std::string_view name);
    void Update(float dt);
    void OnProjectChanged();

    // The ticked box of the point-set radio group back to "point_checkbox_0" (shown on the
    // panel when `show`), and the other hand's requests dropped.
    void SelectNoPointSet(bool show);
    const std::string& GetSelectedCheckBox() const { return m_selected; }
    KZ::GUIElement* GetRoot() const { return m_root; }

private:
    using MenuTable = ActionTable<TransformToolMenuHandler, MenuEvent>;
    static const MenuTable& Actions();
    template <void (TransformToolMenuHandler::*Action)(TransformToolLogic&, const MenuEvent&)>
    void WithTool(const MenuEvent& event) {
        if (TransformToolLogic* tool = Tool()) (this->*Action)(*tool, event);
    }
    void OnEnablePointSet(TransformToolLogic& tool, const MenuEvent& event);
    void OnClearPointSet(TransformToolLogic& tool, const MenuEvent& event);
    void OnConfirmPointSet(TransformToolLogic& tool, const MenuEvent& event);
    void OnResetTransformation(TransformToolLogic& tool, const MenuEvent& event);
    void OnWristSelection(TransformToolLogic& tool, const MenuEvent& event);
    void OnProjectLock(TransformToolLogic& tool, const MenuEvent& event);
    void OnSaveSurfaceAlignment(TransformToolLogic& tool, const MenuEvent& event);
    TransformToolLogic* Tool() const;
    void SetChecked(const std::string& name, bool checked);
    int Hand() const { return m_rightHand ? 0 : 1; }
    void ConfirmPointSet();
    void ResetTransformation();
    void Refuse(const std::string& reason);

    Toolchain& m_toolchain;
    std::shared_ptr<const TransformToolServices> m_services;
    bool m_rightHand;
    KZ::GUIElement* m_root = nullptr;
    std::string m_selected = "point_checkbox_0";
};
