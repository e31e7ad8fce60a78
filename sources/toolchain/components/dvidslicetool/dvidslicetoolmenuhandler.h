#pragma once
// The DVID slice tool's menu: the side of the slice and the distance of the cut plane beside
// it, each kept per hand in the configuration. Frame thread only.
#include <memory>
#include <string_view>

#include "menustates/actiontable.h"
#include "toolchain/toolmenuhandler.h"

namespace KZ {
class GUIElement;
}

class DVIDSliceToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = DVIDSliceToolMenuHandler;

    explicit DVIDSliceToolMenuHandler(Toolchain* toolchain);
    ~DVIDSliceToolMenuHandler() override;

    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
    void SetDisabled(bool disabled) override;
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    using ToolMenuHandler::EventReceiver_OnEvent;
    // Whether the menu handles an action (what its layout is checked against).
    static bool KnowsAction(std::string_view name);
    KZ::GUIElement* GetRoot() const { return m_root; }

private:
    using MenuTable = ActionTable<DVIDSliceToolMenuHandler, MenuEvent>;
    static const MenuTable& Actions();
    // The slice side (`size`) or the cut plane's distance, kept for this hand.
    void OnSlider(const MenuEvent& event, bool size);
    // "R" for the right hand's controller, "L" otherwise.
    const char* Suffix() const;
    void Show(const char* slider, const char* label, int value);

    KZ::GUIElement* m_root = nullptr;
};
