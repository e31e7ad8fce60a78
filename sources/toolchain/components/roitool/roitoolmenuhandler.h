#pragma once
// The region tool's menu: the mask edit mode, brush, mask options, dilation, the marching-cubes
// settings and the supervoxel settings, and the commands that change data for good, each run
// only after the pressing controller's trigger stayed down long enough: deleting a region
// (2.5 s) or a mask (1.5 s), trimming the mask (0.5 s), making meshes (1 s) and supervoxels
// (2 s). Releasing earlier, or the button's own release event from that controller, cancels.
// Values that are not numbers or out of range change nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "voxels/raster.h"
#include "menustates/actiontable.h"
#include "toolchain/components/roitool/roitoolrules.h"
#include "toolchain/components/roitool/roitoolservices.h"
#include "toolchain/toolmenuhandler.h"

class DenseVoxelRenderer;
class ROIManager;
class VoxelProject;
class RoiToolLogic;
namespace KZ {
class GUIElement;
}

// A region's name in the list: "#n", or "OV#" and the negated id for the regions saved for
// overlapping masks (ids 0 and below).
std::string RoiListName(int id);
// The masks listed for an overlapping-mask region: those present, and the current one (its low
// byte) when it is not, in ascending order.
std::vector<int> RoiMaskListTags(const std::vector<uint16_t>& present, uint16_t current);
std::string RoiMaskCountText(size_t count);
// Supervoxel labels (one byte a voxel) as samples of the renderer's 16-bit mask; other types
// are handed back as they are.
Raster MaskLabelsAs(Raster labels, Raster::DataType type);

class RoiToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = RoiToolMenuHandler;
    static constexpr float k_meshSeconds = 1.0f;
    static constexpr float k_trimSeconds = 0.5f;
    static constexpr float k_roiDeletionSeconds = 2.5f;
    static constexpr float k_maskDeletionSeconds = 1.5f;
    static constexpr float k_supervoxelSeconds = 2.0f;
    // Points per row of the region and mask lists.
    static constexpr float k_rowLength = 90.0f;
    static constexpr const char* k_layout = "RoiToolMenu.xml";
    static constexpr const char* k_roiItemLayout = "RoiItemTemplate.xml";
    static constexpr const char* k_maskItemLayout = "MaskItemTemplate.xml";

    RoiToolMenuHandler(const ToolDescription& tool, bool rightHand, Toolchain& toolchain,
                       std::shared_ptr<const RoiToolServices> services);
    ~RoiToolMenuHandler() override;

    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
    void SetDisabled(bool disabled) override;
    // The panel again from the project's regions and masks and the settings.
    void RebuildMenu();
    KZ::GUIElement* GetRoot() const { return m_root; }
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    // Arms the countdown a command names; the countdowns advance in Update.
    void EventReceiver_OnEvent(const ToolCommandEvent& event) override;
    void Update(float dt);
    // Whether the menu's menu events or commands handle an action (what its layouts are
    // checked against).
    static bool KnowsAction(std::string_view name);
    // A trigger release cancels the mesh countdown on the Meshes tab and both deletions on the
    // General tab; never consumes the release.
    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void OnProjectChanged();
    // Each ends its countdown and empties its progress bar.
    void CancelRoiDeletion(int id);
    void CancelMaskDeletion(int id);
    void CancelMeshCountdown();
    void CancelTrimCountdown();
    void CancelSupervoxelCountdown();

    int GetCurrentTab() const { return m_currentTab; }
    void SetCurrentTab(int tab) { m_currentTab = tab; }
    bool GetMeshCountdown() const { return m_meshCountdown; }
    bool GetTrimCountdown() const { return m_trimCountdown; }
    bool GetSupervoxelCountdown() const { return m_supervoxelCountdown; }
    float GetMeshHoldTime() const { return m_meshHoldTime; }
    float GetTrimHoldTime() const { return m_trimHoldTime; }
    // The region whose deletion is held, and whether one is (region 0, "OV#0", is a region too).
    int GetPendingRoiDeletion() const { return m_pendingRoiDeletion; }
    bool IsRoiDeletionPending() const { return m_roiDeletionPending; }
    int GetPendingMaskDeletion() const { return m_pendingMaskDeletion; }
    float GetRoiDeletionHoldTime() const { return m_roiDeletionHoldTime; }
    float GetMaskDeletionHoldTime() const { return m_maskDeletionHoldTime; }
    // Slider values the launches read.
    void SetSliders(float smoothness, float depth, float segmentCount, float compactness);
    // How the last launch ended, for the user and the tests.
    const std::string& GetLastLaunchNote() const { return m_lastNote; }

    // The supervoxel launch in its steps, so that each can be checked alone.
    struct SupervoxelJob {
        Raster image;
        Raster foreground;
        int channels = 1;
        glm::vec3 voxelSize{1.0f};
        float compactness = 0.1f;
        int segments = 100;
        VoxelProject* project = nullptr;
        ROIManager* roi = nullptr;
    };
    // Runs on a worker: the labels of the job's image (empty when the project or its lock went).
    static Raster RunSupervoxels(const SupervoxelJob& job);

private:
    using MenuTable = ActionTable<RoiToolMenuHandler, MenuEvent>;
    using CommandTable = ActionTable<RoiToolMenuHandler, ToolCommandEvent>;
    static const MenuTable& Actions();
    static const CommandTable& Commands();

    // Commands: each arms its countdown, watching the pressing controller.
    void ArmMesh(const ToolCommandEvent& event);
    void ArmRoiDeletion(const ToolCommandEvent& event);
    void ArmMaskDeletion(const ToolCommandEvent& event);
    void ArmTrim(const ToolCommandEvent& event);
    void ArmSupervoxels(const ToolCommandEvent& event);
    // False (logged) for an argument that is no id.
    static bool ParseDeletionId(const ToolCommandEvent& event, int& id);
    // Menu events.
    bool FromArming(const MenuEvent& e) const;
    void OnSelectRoi(const MenuEvent& e);
    void OnSelectMask(const MenuEvent& e);
    // A checkbox's setting saved, for both hands' menus.
    void ToggleSetting(const char* key, bool value);
    void OnShowDataSize(const MenuEvent& e);
    void OnDeselectRoi(const MenuEvent& e);
    void OnMeshChannel(const MenuEvent& e);
    void OnMeshSegmentations(const MenuEvent& e);
    void OnSeparateComponents(const MenuEvent& e);
    void OnHighestResolution(const MenuEvent& e);
    void OnMeshSlider(const MenuEvent& e);
    void OnBrush(const MenuEvent& e);
    void OnMaskMode(const MenuEvent& e);
    void OnDilateChannel(const MenuEvent& e);
    void OnDilateDirection(const MenuEvent& e);
    // The supervoxels' segment count (`count`) or compactness.
    void SetSupervoxelValue(const MenuEvent& e, bool count);
    // Mask counts follow a render change of another menu; a drag counts once it ends unless
    // `evenWhileDragging`.
    void RecountAfterRenderChange(const MenuEvent& e, bool evenWhileDragging);

    ROIManager* Roi() const;
    std::shared_ptr<DenseVoxelRenderer> Renderer() const;
    VoxelProject* Project() const;
    RoiToolLogic* Logic() const;
    void NotifyOtherHand();
    void SelectTab(int tab);
    void FillGeneral(VoxelProject* project, ROIManager* roi, bool blockMode);
    void FillRoiRows(ROIManager& roi);
    void FillMaskRows(VoxelProject& project, ROIManager& roi);
    void FillMeshes(VoxelProject* project);
    void ShowProgress(const std::string& row, const char* bar, float percent);
    void UpdateSegmentLabel(VoxelProject& project);
    void ReloadMaskPlot();
    void LaunchMeshes(const KZ::VR::IControllerPtr& watched);
    void LaunchSupervoxels();
    void ApplySupervoxels(VoxelProject* project, ROIManager* roi, Raster result);
    void Trim();
    void DeleteRoi(int id);
    void DeleteMask(int id);
    void Note(const std::string& text);
    void SetConfigBool(const char* key, bool value);

    Toolchain& m_toolchain;
    std::shared_ptr<const RoiToolServices> m_services;
    bool m_rightHand;
    // Owned by the menu machine once loaded; forgotten when the tool leaves the hand.
    KZ::GUIElement* m_root = nullptr;
    std::unique_ptr<KZ::GUIElement> m_roiItemTemplate;
    std::unique_ptr<KZ::GUIElement> m_maskItemTemplate;
    bool m_segmentLabelShown = false;
    bool m_rebuildMenu = false;
    bool m_noProjectSeen = false;
    bool m_saveMaskNextFrame = false;
    // Armed countdowns.
    bool m_meshCountdown = false;
    bool m_trimCountdown = false;
    bool m_supervoxelCountdown = false;
    // Region 0 ("OV#0") is a region too, so a flag rather than the id says one is pending.
    int m_pendingRoiDeletion = 0;
    bool m_roiDeletionPending = false;
    int m_pendingMaskDeletion = -1;
    // Seconds the watched trigger has been held for each countdown.
    float m_meshHoldTime = 0.0f;
    float m_trimHoldTime = 0.0f;
    float m_roiDeletionHoldTime = 0.0f;
    float m_maskDeletionHoldTime = 0.0f;
    float m_supervoxelHoldTime = 0.0f;
    int m_commandController = 0;
    int m_currentTab = 0;
    float m_smoothness = 0.0f;
    float m_depth = 0.0f;
    float m_segmentCount = 100.0f;
    float m_compactness = 0.1f;
    std::string m_lastNote;
    // Cleared as the handler goes, so that a job's completion after it does nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
