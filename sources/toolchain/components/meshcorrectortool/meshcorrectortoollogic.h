#pragma once
// The mesh corrector's logic, one per hand: the laser picks meshes of the open project; in
// split mode a second trigger release cuts the picked mesh by the plane of the disc at the
// hand, in merge mode two picked meshes are joined, in delete mode one is removed. Every
// result is shown first and waits for "Accept" or "Discard" on the confirmation prompt; only
// an accepted one reaches the project's records.
//
// Threads: the cut and the join run on the mesh manager's workers on private copies of the
// meshes' arrays and touch nothing else; everything that changes the mesh set or this logic
// (hiding the source, adding the parts, the mode) happens in the completions on the frame
// thread. A completion whose operation was dropped meanwhile (another project, a reset, the
// tool gone) only gives back its count on the manager.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "meshes/meshset/meshsplit.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoolservices.h"
#include "toolchain/toolcomponent.h"

class SurfaceMesh;

enum class MeshCorrectorMode : int32_t {
    SplitPick = 0,
    SplitCut = 1,
    SplitReview = 2,
    Processing = 3,
    MergePickFirst = 4,
    MergePickSecond = 5,
    MergeReview = 6,
    DeletePick = 7,
    DeleteReview = 8,
};

class MeshCorrectorToolLogic : public ToolComponent {
public:
    using TypeFamily = MeshCorrectorToolLogic;
    using MeshPtr = std::shared_ptr<SurfaceMesh>;

    static constexpr float k_laserWidth = 0.002f;
    static constexpr float k_longestLaser = 100.0f;
    static constexpr float k_discDepth = 0.001f;

    MeshCorrectorToolLogic(Toolchain* toolchain, std::shared_ptr<const MeshCorrectorToolServices> services);
    ~MeshCorrectorToolLogic() override;

    bool OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;
    bool IsDisabled() const override;

    // The radial sectors' mode switches.
    void SetSplitMode();
    void SetMergeMode();
    void SetDeleteMode();
    // The prompt's two options.
    void Accept();
    void Discard();
    // Shows the selected meshes again, unhighlighted, and empties the selection.
    void ClearSelection();
    // A new project: split mode, nothing selected, counter 0; an operation under way is dropped.
    void Reset();
    // The wrist menu made another project current: the operation of the one left is ended.
    void OnProjectSelectionChanged();

    MeshCorrectorMode GetMode() const { return m_mode.load(); }
    const std::vector<MeshPtr>& GetSelection() const { return m_selection; }
    int32_t GetNewMeshCounter() const { return m_newMeshCounter; }
    // The mesh under the laser at the last update (the one a trigger release takes).
    const MeshPtr& GetHoverMesh() const { return m_hoverMesh; }
    // The plane of the last cut, in the source mesh's vertex coordinates.
    const std::vector<SplitPlane>& GetSplitPlanes() const { return m_splitPlanes; }

    // `name` read as a file name: its stem, the tag and its extension ("a.obj", "_p" gives "a_p.obj").
    static std::string TaggedName(const std::string& name, const std::string& tag);

private:
    struct Job;

    MeshCorrectorTarget Target() const;
    void SetMode(MeshCorrectorMode mode) { m_mode.store(mode); }
    KZ::VR::IControllerPtr Controller() const;
    bool RightHand() const;
    // The disc at the hand: its centre (the pointer's tip) and normal (the controller's up axis), in the scene.
    void HandPlane(glm::vec3& point, glm::vec3& normal) const;
    void UpdateHover(const MeshCorrectorTarget& target);
    void DrawCutIndicator();
    void ShowConfirmation();
    void Relabel(int splitSector, int mergeSector, int deleteSector);
    // A name for a new mesh that no mesh, loading mesh or record of the target has, nor `also`.
    std::string FreeName(const MeshCorrectorTarget& target, const std::string& source, const std::string& tag,
                         const std::string& also = {}) const;

    void StartSplit(const MeshCorrectorTarget& target);
    void StartMerge(const MeshCorrectorTarget& target);
    void FinishSplit(const std::shared_ptr<Job>& job);
    void FinishMerge(const std::shared_ptr<Job>& job);
    // Queues the job's work (may be none) and its completion on the target's manager, which
    // counts it as pending until the completion has run.
    void Queue(const std::shared_ptr<Job>& job, void (MeshCorrectorToolLogic::*finish)(const std::shared_ptr<Job>&));
    void FinishCommit(const std::shared_ptr<Job>& job);
    // Ends the operation under way without its result (its completion will find it gone).
    void DropJob();
    // Leaves a review mode without keeping its meshes.
    void DiscardResult(const MeshCorrectorTarget& target);

    std::shared_ptr<const MeshCorrectorToolServices> m_services;
    std::vector<SplitPlane> m_splitPlanes;
    std::vector<MeshPtr> m_selection;
    MeshPtr m_positivePart;
    MeshPtr m_negativePart;
    MeshPtr m_mergedMesh;
    // Where the radial sectors put the split, merge and delete switches (-1: none).
    std::array<int, 3> m_sectors{-1, 3, 2};
    int32_t m_newMeshCounter = 0;
    std::atomic<MeshCorrectorMode> m_mode{MeshCorrectorMode::SplitPick};
    MeshPtr m_hoverMesh;
    std::shared_ptr<Job> m_job;
    // Completions hold it weakly: a tool destroyed before they run is not reached.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
