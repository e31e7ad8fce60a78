#pragma once
// The skeleton tracing tool's hand. The trigger places a vertex at the tip (or where the
// intensity snap puts it) and traces a segment press by press; on an existing vertex it
// continues from there, and held for a second it drags the vertex. The grip held deletes what
// the tip touches; the menu switches to retyping, the Sholl spheres or the linking of helper
// nodes (the project's counting points) along shortest paths. The tool owns no skeleton data:
// every change goes to the current project's skeleton manager.
#include <atomic>
#include <cstdint>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "rendering/kztexture/kztexture.h"
#include "toolchain/components/swctool/swchelpercalculation.h"
#include "toolchain/components/swctool/swcsnap.h"
#include "toolchain/components/swctool/swctoolservices.h"
#include "toolchain/handedservices.h"
#include "toolchain/toolcomponent.h"

class ITransformation;
class SWCManager;
class SWCToolMenuHandler;
class SWCToolScene;
namespace KZ {
class RenderTarget;
}

enum class SWCToolMode : int32_t {
    Place = 0,
    NodeHover = 1,
    Delete = 2,
    Trace = 3,
    Move = 4,
    HiddenSkeletons = 5,
    EditType = 6,
    Sholl = 7,
    Linking = 8,
    PathLinking = 9,
};

class SWCToolLogic : public ToolComponent, public HandedServices<SWCToolServices> {
public:
    using TypeFamily = SWCToolLogic;
    static constexpr float k_holdSeconds = 1.0f;
    static constexpr float k_reach = 0.01f;
    static constexpr float k_radiusPerStep = 0.003f;
    static constexpr const char* k_icons[10] = {"show.pvr",     "hide.pvr", "checkMark.pvr", "next_icon.pvr",
                                                "previous_icon.pvr", "x.pvr", "spin.pvr",    "blank.pvr",
                                                "Decorator_Arrow.pvr", "Decorator_ArrowX.pvr"};

    explicit SWCToolLogic(Toolchain* toolchain);
    ~SWCToolLogic() override;

    bool OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;
    bool IsHidden() const override { return false; }

    // Lays out the radial menu for `mode` and switches to it; dropped while the helper-graph
    // calculation holds the tool.
    void SetMode(SWCToolMode mode);
    SWCToolMode GetMode() const { return m_mode; }
    SWCToolMode GetPreviousMode() const { return m_previousMode; }
    int32_t GetSWCType() const { return m_swcType; }
    void SetSWCType(int32_t type) { m_swcType = type; }
    bool IsCalculating() const { return m_calculation.IsCalculating(); }

    // Radial actions.
    void ToggleSkeletonVisibility();
    void FinishSegment();
    void ToggleLinkingMode();
    void ToggleHelperGraphEdges();
    void ToggleDirectLinking();
    void UndoTraceStep();
    void DeleteTrace();
    void AcceptTrace();
    // The helper graph over the project's counting points, once until the next reset.
    void StartHelperGraphCalculation();
    void ResetHelperGraph();

    // The snap's result for one analysed slice: the controller frame R and tip T in project
    // coordinates, the analysed square's side F (scene units) and the project's scaled world
    // matrix M. Sets the snapped position and the tool radius.
    void ApplySnap(const SnapResult& snap, const glm::mat4& R, const glm::vec3& T, float F, const glm::mat4& M);
    SnapAnalysis& GetSnapAnalysis() { return m_snap; }

    int64_t GetCurrentVertex() const { return m_currentVertex; }
    int64_t GetHoveredVertex() const { return m_hoveredVertex; }
    int64_t GetLastLinkedVertex() const { return m_lastLinkedVertex; }
    float GetRadius() const { return m_radius; }
    const glm::vec3& GetSnappedPosition() const { return m_snappedPosition; }
    const std::vector<int64_t>& GetWaypoints() const { return m_waypoints; }
    bool IsPathNotFound() const { return m_pathNotFound.load(); }
    bool IsLinkingModeActive() const { return m_linkingModeActive; }
    bool IsHelperGraphCalculated() const { return m_helperGraphCalculated; }
    size_t GetPendingSearchCount() const { return m_pendingSearches.size(); }
    // Waits for the background path searches (tests, and the tool's end).
    void WaitForSearches();

private:
    VoxelProject* Project() const;
    SWCManager* Skeleton() const;
    SWCToolMenuHandler* Menu() const;
    SWCToolScene* Scene() const;
    bool RightHand() const;
    const char* HandSuffix() const { return RightHand() ? "R" : "L"; }
    bool SnapOn() const;
    float ProjectScale() const;
    float SkeletonScale() const;
    void Pulse() const;
    void LayOutRadial(SWCToolMode mode);
    void PressTrigger(SWCManager& skeleton);
    void ReleaseTrigger(SWCManager& skeleton, VoxelProject& project);
    void SynchroniseRadius(SWCManager& skeleton);
    int64_t PlaceVertex(SWCManager& skeleton, const glm::vec3& position);
    void Hover(SWCManager& skeleton, const glm::vec3& tip);
    void ApplyModeRules(SWCManager& skeleton, VoxelProject& project, const glm::vec3& tip);
    void UpdatePathLinking(SWCManager& skeleton);
    void LaunchSearch(std::vector<int64_t> waypoints);
    void ShollDrag(SWCManager& skeleton, VoxelProject& project, const glm::vec3& tip);
    void FollowCutPlane(VoxelProject& project);
    void DrawCursor(VoxelProject& project, SWCManager& skeleton, const glm::vec3& tip);
    void RunSnap(VoxelProject& project, const glm::vec3& tip);
    void DrawLabel(const std::string& text, const glm::vec3& at, KZ::TexturePtr& texture, std::string& shown);
    void PollCalculation(SWCManager* skeleton);

    int64_t m_currentVertex = -1;
    int64_t m_hoveredVertex = -1;
    float m_radius = 0.01f;
    std::vector<int64_t> m_waypoints;
    SWCToolMode m_mode = SWCToolMode::Place;
    SWCToolMode m_previousMode = SWCToolMode::Place;
    glm::vec3 m_snappedPosition{0.0f};
    bool m_triggerHeld = false;
    float m_triggerHoldTime = 0.0f;
    bool m_touchpadTouched = false;
    bool m_helperGraphCalculated = false;
    int64_t m_previousHoveredVertex = -1;
    int64_t m_lastLinkedVertex = -1;
    std::unique_ptr<KZ::RenderTarget> m_patchTarget;
    std::vector<KZ::TexturePtr> m_icons;
    std::atomic<bool> m_pathNotFound{false};
    bool m_linkingModeActive = false;
    // The snap's image and analysis, kept across frames.
    std::vector<uint8_t> m_patchPixels;
    SnapAnalysis m_snap;
    KZ::TexturePtr m_shollLabel;
    std::string m_shollLabelText;
    bool m_calculationShown = false;
    std::shared_ptr<SWCManager> m_calculationSkeleton;
    int64_t m_calculationNodeCount = 0;
    bool m_clearAfterRun = false;
    // The radial menu comes with the hand, after Init: laid out when first seen.
    const void* m_radialLaidOut = nullptr;
    int32_t m_swcType = 0;
    std::list<std::future<void>> m_pendingSearches;
    // Declared last of the shared state: the calculation (and its thread) goes first.
    std::mutex m_toolMutex;
    HelperGraphCalculation m_calculation{m_toolMutex};
};
