#pragma once
// The cut-plane tool's menu: the hand's settings (slab clipping and width, the raw data patch
// and its size, snapping, outlining all planes) and the list of stored planes, where a click
// selects a plane and a held delete button drops it. A plane index that is no number or lies
// outside the ten slots changes nothing.
#include <memory>
#include <string>

#include "toolchain/components/cutplanetool/cutplanetoolservices.h"
#include "toolchain/toolmenuhandler.h"

class CutPlaneToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = CutPlaneToolMenuHandler;
    static constexpr int k_planeCount = 10;
    // A held delete button adds twice the frame time: about half a second deletes.
    static constexpr float k_deleteThreshold = 1.0f;

    CutPlaneToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain,
                            std::shared_ptr<const CutPlaneToolServices> services);

    void EventReceiver_OnEvent(const MenuEvent& event) override;
    void EventReceiver_OnEvent(const ToolCommandEvent& event) override;
    void Update(float dt);

    void SetDirty();
    void SetSlabWidthDisplay(float width) { m_shownWidth = width; }
    void SetShowPatchChecked(bool on) { m_patchChecked = on; }
    void SetSlabClippingChecked(bool on) { m_slabChecked = on; }

    int GetPendingDelete() const { return m_pendingDelete; }
    float GetShownWidth() const { return m_shownWidth; }
    bool IsDirty() const { return m_dirty; }

private:
    const char* Key(const char* stem);
    void CancelDelete();
    void FlagOtherHand();

    Toolchain& m_toolchain;
    std::shared_ptr<const CutPlaneToolServices> m_services;
    bool m_rightHand;
    bool m_dirty = false;
    int m_pendingDelete = -1;
    int m_pendingController = 0;
    float m_deleteProgress = 0.0f;
    float m_shownWidth = 0.0f;
    bool m_patchChecked = false;
    bool m_slabChecked = false;
    std::string m_key;
};
