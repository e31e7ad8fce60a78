#pragma once
// The cut-plane tool's menu: the hand's settings (slab clipping and width, the raw data patch
// and its size, snapping, outlining all planes) and the list of stored planes, where a click
// selects a plane and a held delete button drops it. A plane index that is no number or lies
// outside the ten slots changes nothing.
#include <memory>
#include <string>
#include <string_view>

#include "menustates/actiontable.h"
#include "toolchain/components/cutplanetool/cutplanetoolservices.h"
#include "toolchain/toolmenuhandler.h"

class CutPlaneLogic;
namespace KZ {
class GUIElement;
}

class CutPlaneToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = CutPlaneToolMenuHandler;
    static constexpr int k_planeCount = 10;
    // A held delete button adds twice the frame time: about half a second deletes.
    static constexpr float k_deleteThreshold = 1.0f;
    // Points per row of the plane list.
    static constexpr float k_rowLength = 90.0f;
    static constexpr const char* k_layout = "CutPlaneToolMenu.xml";
    static constexpr const char* k_itemLayout = "CutPlaneItemTemplate.xml";

    CutPlaneToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain,
                            std::shared_ptr<const CutPlaneToolServices> services);

    ~CutPlaneToolMenuHandler() override;

    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
    void SetDisabled(bool disabled) override;
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    // A delete button's press arms the held delete of its plane.
    void EventReceiver_OnEvent(const ToolCommandEvent& event) override;
    // Whether the menu's menu events or commands handle an action (what its layouts are
    // checked against).
    static bool KnowsAction(std::string_view name);
    void Update(float dt);

    void SetDirty();
    void SetSlabWidthDisplay(float width);
    void SetShowPatchChecked(bool on);
    void SetSlabClippingChecked(bool on);
    // The panel again from the settings and the project's planes (the shown tab only).
    void RebuildMenu();

    int GetPendingDelete() const { return m_pendingDelete; }
    float GetShownWidth() const { return m_shownWidth; }
    bool IsDirty() const { return m_dirty; }
    int GetCurrentTab() const { return m_currentTab; }
    KZ::GUIElement* GetRoot() const { return m_root; }

private:
    using MenuTable = ActionTable<CutPlaneToolMenuHandler, MenuEvent>;
    using CommandTable = ActionTable<CutPlaneToolMenuHandler, ToolCommandEvent>;
    static const MenuTable& Actions();
    static const CommandTable& Commands();
    CutPlaneLogic* Logic() const;
    void ArmDelete(const ToolCommandEvent& event);
    void OnSelectCut(const MenuEvent& event);
    void OnShowAll(const MenuEvent& event);
    void OnSlabClipping(const MenuEvent& event);
    void OnOrthogonalPatches(const MenuEvent& event);
    // This hand's slab width (`width`) or patch size slider, on the settings tab.
    void OnHandSlider(const MenuEvent& event, bool width);
    void OnDataPatch(const MenuEvent& event);
    void OnSnapToAxis(const MenuEvent& event);
    const char* Key(const char* stem);
    void CancelDelete();
    void SelectTab(int tab);
    bool HasProject() const;
    void FillPlaneRows();
    void FillSettings();
    void FlagOtherHand();

    Toolchain& m_toolchain;
    std::shared_ptr<const CutPlaneToolServices> m_services;
    bool m_rightHand;
    // Owned by the menu machine once loaded; forgotten when the tool leaves the hand.
    KZ::GUIElement* m_root = nullptr;
    std::unique_ptr<KZ::GUIElement> m_itemTemplate;
    int m_currentTab = 0;
    bool m_rebuiltWithoutProject = false;
    bool m_dirty = false;
    int m_pendingDelete = -1;
    int m_pendingController = 0;
    float m_deleteProgress = 0.0f;
    float m_shownWidth = 0.0f;
    bool m_patchChecked = false;
    bool m_slabChecked = false;
    std::string m_key;
};
