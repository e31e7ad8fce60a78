#pragma once
// The multivariate data tool's menu: the current data source (stepped forward and back over
// None, Annotation and Mask Statistics), and one item per column of its table with four check
// boxes that put the column on the X, Y, Z or colour axis. Items are found in the list by
// column name, never elsewhere in the menu; a shared source outside the three shows nothing
// and takes no edits.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "menustates/actiontable.h"
#include "toolchain/projecttoolservices.h"
#include "toolchain/toolmenuhandler.h"

namespace KZ {
class GUIElement;
}
namespace MVD {
class Visualization;
}

class MultivariateDataToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = MultivariateDataToolMenuHandler;
    static constexpr const char* k_layout = "MultivariateDataToolMenu.xml";
    static constexpr const char* k_itemLayout = "MultivariateDataItemTemplate.xml";
    static constexpr float k_itemLength = 175.0f;

    MultivariateDataToolMenuHandler(const ToolDescription& tool, bool rightHand,
                                    std::shared_ptr<const ProjectToolServices> services);
    ~MultivariateDataToolMenuHandler() override;

    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
    void SetDisabled(bool disabled) override;
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    using ToolMenuHandler::EventReceiver_OnEvent;
    // Whether the menu handles an action (what its layouts are checked against).
    static bool KnowsAction(std::string_view name);
    void Update(float dt);

    // The list's item of a column; null when the list has none of that name.
    KZ::GUIElement* FindItem(const std::string& column) const;
    int GetShownSource() const { return m_shownSource; }
    // The loaded menu (null before loading or while disabled).
    KZ::GUIElement* GetRoot() const { return m_menu; }

private:
    using MenuTable = ActionTable<MultivariateDataToolMenuHandler, MenuEvent>;
    static const MenuTable& Actions();
    void OnAxis(const MenuEvent& event);
    VoxelProject* Project() const;
    // Items built while the menu loads are registered with it by the menu machine; later ones
    // register themselves.
    void RebuildList(bool registerItems);
    void ClearList();
    // Every item's check boxes from the plot's axes.
    void RefreshChecks(const MVD::Visualization& plot);
    void SetSourceLabel(const std::string& text);
    void StepSource(int step);
    void Refresh(MVD::Visualization& plot);

    std::shared_ptr<const ProjectToolServices> m_services;
    bool m_rightHand;
    std::unique_ptr<KZ::GUIElement> m_template;
    KZ::GUIElement* m_menu = nullptr;  // owned by the menu machine once loaded
    std::map<std::string, KZ::GUIElement*> m_items;
    int m_shownSource = 0;
    bool m_rebuildList = false;
};
