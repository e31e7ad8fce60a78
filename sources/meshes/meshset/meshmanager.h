#pragma once
// The mesh work of one project that is not drawing: loading the stored meshes into the
// project's mesh set (one task per mesh on the manager's own workers, handed over on the
// frame thread), saving new meshes, the colours, opacities, tags, highlight and hand slots
// the set and the tools ask for, mesh-file imports and OBJ exports on one file worker whose
// progress other threads poll, and meshes cut from the volume.
#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "meshes/meshset/meshtag.h"
#include "voxels/raster.h"
#include "projectfileio/annotationservices.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/project.h"

class MeshSession;
class MeshSet;
class SurfaceMesh;
class TaskManager;
namespace KZ {
class Shader;
class Texture;
}

class MeshManager : public ProjectIO::MeshIO {
public:
    using MeshPtr = std::shared_ptr<SurfaceMesh>;
    // Colours used for meshes without a stored colour (0 to 255 scale).
    static constexpr float k_loadedDefaultColor = 220.0f;
    static constexpr float k_savedDefaultColor = 100.0f;

    // Every new manager (so every project opened) starts the mesh-creation settings from
    // their defaults ("mcConnectedComponents" ... "mcHighestRes"), saved at once.
    MeshManager();
    // Joins the file worker, stops the mesh workers (queued loads and saves are dropped and
    // never reach a mesh set) and joins a running creation.
    ~MeshManager() override;
    MeshManager(const MeshManager&) = delete;
    MeshManager& operator=(const MeshManager&) = delete;
    // Makes the mesh jobs of the project store's table.
    static ProjectIO::MeshIOFactory Factory();

    // The project's session: placement, shared values, the set to refresh. Null: none.
    void SetSession(MeshSession* session) { m_session = session; }

    // Binds the manager and reads the opacity of every tag of "meshTags".
    void LoadTagOpacities(ProjectIO::DBAccessor db) override;

    // ---- stored meshes (mesh manager loading) -------------------------------------------------
    // Frame thread: gives the set its transform and the names (and boxes) of the stored meshes.
    void LoadMeshSet(MeshSet& set);
    // Frame thread: reads colours and counts, then queues one load per pending name; each
    // decoded mesh reaches the set in Update. A record that is missing or damaged ends its
    // pending name with a warning.
    void LoadMeshes(const std::shared_ptr<MeshSet>& set, const std::string& experiment = {});
    // Saves the set's new meshes (the last new-mesh-count of its list) in the background.
    void QueueMeshSetTask(const std::shared_ptr<MeshSet>& set);
    // Registers the mesh's name and box with the set as pending and posts its hand-over: on
    // the frame thread, in the order of the calls, it takes the indexed colour, goes to the GPU (keeping its CPU copy for
    // the save) and joins the set as its newest new mesh; then the pending counter, which
    // the caller raised by one, drops by one. A set that is gone by then gets nothing.
    void AddNewMesh(const std::shared_ptr<MeshSet>& set, const std::string& name, const MeshPtr& mesh, int colourIndex);
    // Whether a mesh of the set, a mesh still loading or a stored record has the name.
    bool IsMeshNameTaken(MeshSet& set, const std::string& name) const;
    // The manager's own workers, where the mesh tools' background work runs.
    TaskManager& GetTaskManager() { return Tasks(); }
    void DeleteMeshRecords(const std::string& name);
    void CopyMeshMaterial(const std::string& source, const std::vector<std::string>& targets);
    void SaveMeshTransform(const glm::mat4& transform, const std::string& name);
    void SaveMeshSetTransform(const glm::mat4& transform);
    // Blocks until no load or save task is queued or running (tests, tools that must see the
    // records); completions still wait for Update.
    void WaitForTasks();
    void AddPendingTasks(int delta);

    // ---- looks: hand meshes, highlight, colours, opacities, tags (frame thread) ----------------
    MeshPtr GetHandMesh(bool hand) const { return m_handMeshes[hand ? 0 : 1]; }
    void SetHandMesh(const MeshPtr& mesh, bool hand);
    void SetHighlightedMesh(const MeshPtr& mesh);
    MeshPtr GetHighlightedMesh() const { return m_highlightedMesh; }
    // The mesh chosen with the mesh selector (the highlighted one), which the transformation tool
    // moves alone in surfaces-only mode; null when none.
    MeshPtr GetSelectedMesh() const { return m_highlightedMesh; }
    // Shared with the other users; the set is not told (callers refresh opacities).
    void SetSurfaceGlobalOpacity(float opacity);
    void SetTagOpacity(const std::string& tag, float opacity, bool store);
    // The panel's name: stored as "tagOpacities::<tag>" only with `store` (a drag's last event).
    void SaveTagOpacities(const std::string& tag, float opacity, bool store) { SetTagOpacity(tag, opacity, store); }
    std::map<std::string, std::shared_ptr<MeshTag>> GetTags() const;
    // 0 to 255; a mesh in neither colour map gets (0.8, 0.8, 0.8) stored for it.
    glm::vec3 GetMeshColor(const MeshPtr& mesh);
    // The global opacity, raised (or lowered) to its tags' by "useHighestMeshTagOpacity", at most 1.
    float GetMeshOpacity(const MeshPtr& mesh);
    std::vector<std::string> GetMeshSpecificTags(const MeshPtr& mesh) const;
    void SetNewMeshColor(const std::string& name, const glm::vec3& colour);
    void ClearNewMeshColors();
    // Every mesh of the project by name: a copy of the session's mesh set's index (empty
    // without a session or set).
    std::map<std::string, MeshPtr> GetMeshesByName() const;
    // The counts of the stored meshes as read by the last LoadMeshes.
    std::map<std::string, std::array<int32_t, 2>> GetMeshMeta() const;

    // Joins the previous worker and starts one importing the files by extension.
    void StartImport(std::vector<std::wstring> paths) override;
    // The same import on the calling thread; false when cancelled.
    bool ImportMeshFile(const std::vector<std::wstring>& paths) override;
    // Joins the previous worker and starts one writing mesh i to path i as OBJ text.
    void StartSaveMeshes(std::vector<std::string> names, std::vector<std::wstring> paths) override;
    // The same export on the calling thread.
    bool SaveMeshFiles(const std::vector<std::string>& names, const std::vector<std::wstring>& paths) override {
        return WriteMeshOBJs(names, paths);
    }

    float GetIOPercentage() const override { return m_ioPercentage.load(); }
    std::string GetIOName() const override;
    std::pair<int, int> GetIOItemizedProgress() const override { return {m_ioCurrentItem.load(), m_ioItemCount.load()}; }
    void CancelIO() override { m_cancelIO = true; }

    // The jobs themselves. The import stores all files or none: false when cancelled, when a
    // file is of a format that is not read, or when any file failed to load. The export writes each file under a temporary name and renames
    // it when complete, so a cancelled or failed export leaves no partial file.
    bool ImportMeshFiles(const std::vector<std::wstring>& paths) { return ImportMeshFiles(paths, m_db); }
    bool WriteMeshOBJs(const std::vector<std::string>& names, const std::vector<std::wstring>& paths) {
        return WriteMeshOBJs(names, paths, m_db);
    }
    // The same against a database binding of their own: a job on the file worker keeps the one
    // it was started with, so that the frame thread may bind the manager again meanwhile.
    bool ImportMeshFiles(const std::vector<std::wstring>& paths, ProjectIO::DBAccessor db);
    bool WriteMeshOBJs(const std::vector<std::string>& names, const std::vector<std::wstring>& paths,
                       ProjectIO::DBAccessor db);

    std::map<std::string, float> GetTagOpacities() const { return m_tagOpacities; }

    // ---- the mesh selector's state, kept per project for the tool ----------------------------
    // Two flags packed as low byte (first) and high byte (second).
    void SetHandSelectionFlags(uint16_t flags);
    uint16_t GetHandSelectionFlags() const;
    // The same flags as the mesh selector menus' refresh requests: right hand, then left.
    std::pair<bool, bool> GetMenuRefreshFlags() const { return {m_handSelectionFlags[0], m_handSelectionFlags[1]}; }
    void SetMenuRefreshFlags(const std::pair<bool, bool>& flags) { m_handSelectionFlags = {flags.first, flags.second}; }
    // The selection label the selector draws beside the controller, and its size in pixels.
    void SetMeshLabelTexture(std::shared_ptr<KZ::Texture> texture) { m_meshLabelTexture = std::move(texture); }
    std::shared_ptr<KZ::Texture> GetMeshLabelTexture() const { return m_meshLabelTexture; }
    void SetMeshLabelSize(const glm::ivec2& size) { m_meshLabelSize = size; }
    glm::ivec2 GetMeshLabelSize() const { return m_meshLabelSize; }
    // The opacity every surface is drawn with before its tags are considered.
    float GetSurfaceGlobalOpacity() const { return m_surfaceGlobalOpacity; }

    // ---- surfaces cut from the volume -------------------------------------------------------
    // What the tags of a creation select: painted mask labels (a voxel belongs to tag t when
    // its label is t) or the volume's own values (label mode: a voxel belongs when its value of
    // the mesh channel equals the tag; otherwise the render's threshold, or without the GPU pass
    // the first tag as a 16-bit level).
    enum class TagSource { MaskLabels, IntensityLevels };
    // The painted labels of a box of a level (voxels of that level) as R16.
    using LabelReader = std::function<Raster(ProjectIO::Project& project, int frame, int level,
                                             const glm::vec3& origin, const glm::vec3& size)>;
    // Reads of a block that come back empty before the block is skipped with a warning.
    static constexpr int k_blockReadAttempts = 4;

    void SetLabelReader(LabelReader reader) { m_labelReader = std::move(reader); }
    void SetTagSource(TagSource source) { m_tagSource = source; }
    // The region the meshes are cut from, as fractions of the volume (0..1 on each axis).
    void SetRoi(const std::pair<glm::vec3, glm::vec3>& roi);
    std::pair<glm::vec3, glm::vec3> GetRoi() const { return m_roi; }
    int GetChannel() const { return m_channel; }
    // Whether created meshes are simplified towards a third of their triangles; a creation
    // takes it from "mcSimpl" when it starts.
    void SetSimplify(bool simplify) { m_simplify = simplify; }
    bool GetSimplify() const { return m_simplify; }
    // Whether created meshes go to the GPU as they join the set (they do unless told): a
    // caller that only saves them (`create-meshes`) spares the copy.
    void SetUploadsCreatedMeshes(bool upload) { m_uploadCreated = upload; }
    void SetSmoothingIterations(int iterations) { m_smoothingIterations = iterations < 0 ? 0 : iterations; }
    int GetSmoothingIterations() const { return m_smoothingIterations; }
    void SetSmoothness(int passes) { SetSmoothingIterations(passes); }
    // Levels below the region's node that a creation descends when "mcHighestRes" is off.
    void SetDepth(int depth) { m_depth = std::max(0, depth); }
    int GetDepth() const { return m_depth; }
    // Label mode asked for by the region tool: one mesh per value of the volume.
    void SetSegmentation(bool segmentation) { m_segmentation = segmentation; }
    bool GetSegmentation() const { return m_segmentation; }
    void SetChannel(int channel) { m_channel = channel < 0 ? 0 : (channel > 3 ? 3 : channel); }
    void SetIsMeshRequestPending(bool pending) { m_isMeshRequestPending = pending; }
    bool GetIsMeshRequestPending() const { return m_isMeshRequestPending; }
    // Intensity-mesh work handed over but not started yet: the region tool counts it as running.
    void SetPendingWork(bool pending) { m_pendingWork = pending; }
    bool HasPendingWork() const { return m_pendingWork.load(); }
    void SetAreMenusDirty(const std::pair<bool, bool>& dirty) { m_areMenusDirty = dirty; }
    std::pair<bool, bool> GetAreMenusDirty() const { return m_areMenusDirty; }

    // True from the start of a creation until its last mesh is in the set, and while loads or
    // saves are outstanding.
    bool IsBusy() const;
    // Frame thread. Cuts the region into the blocks of one level of the project's tree; each
    // block is read with a one-voxel border on the manager's workers, prepared (with a mask
    // program: the GPU mask pass on the frame thread, in Update; without one on the worker),
    // marched, and the last block merges one mesh per tag, per connected component, or one
    // mesh. The meshes reach the set as new, unsaved meshes. Refused (false, logged) while
    // busy, without a set, a project, a frame of the project, a reader of painted labels when
    // they are asked for, or OpenGL 4.5 when a mask program is given; an empty tag list with
    // "positiveMask" does nothing.
    bool CreateMeshes(std::shared_ptr<MeshSet> set, ProjectIO::Project project, KZ::Shader* maskProgram,
                      std::vector<uint16_t> tags, int frame);
    // Once a frame: completions of loads (meshes into their set), a finished creation's
    // meshes, shared opacities (a change refreshes the set) and both hand slots emptied.
    void Update();
    // Frame thread: runs Update until the creation has ended or `milliseconds` have passed;
    // true when no creation runs.
    bool WaitForCreation(int milliseconds);
    // Meshes the last finished creation produced, and why it produced none.
    int GetLastCreatedCount() const { return m_lastCreatedCount; }
    const std::string& GetLastCreationError() const { return m_lastCreationError; }
    // Names of the meshes of the last finished creation, in hand-over order.
    const std::vector<std::string>& GetLastCreatedNames() const { return m_lastCreatedNames; }
    // The blocks the last creation chose: level, first block number, count, cell size.
    struct BlockPlan {
        int level = 0;
        int32_t first = 0;
        int32_t count = 0;
        float cellSize = 1.0f;
    };
    BlockPlan GetLastBlockPlan() const { return m_lastBlockPlan; }

private:
    TaskManager& Tasks();
    // A worker's share of loading one mesh; returns the frame thread's share (empty when the
    // manager is stopping).
    std::function<void()> LoadMeshTask(ProjectIO::DBAccessor db, const std::weak_ptr<MeshSet>& set, const std::string& name);
    void FinishLoadedMesh(const std::shared_ptr<MeshSet>& set, const MeshPtr& mesh, const std::string& name);
    // Ends a pending name whose mesh could not be loaded.
    static void DropPendingMesh(const std::weak_ptr<MeshSet>& set, const std::string& name);
    // The tasks write through `db`, the binding of when they were queued.
    void SaveMeshSetTask(const ProjectIO::DBAccessor& db, const std::shared_ptr<MeshSet>& set,
                         const std::vector<MeshPtr>& meshes, uint64_t count);
    void SaveNewMeshTask(ProjectIO::DBAccessor db, const std::shared_ptr<MeshSet>& set, const MeshPtr& mesh);
    // One save step done; the last one resets the set's new meshes and their colours.
    void EndSaveStep(const std::shared_ptr<MeshSet>& set);
    void FollowSharedOpacities();
    void SetMeshColor(const std::string& name, const glm::vec3& colour);
    void JoinWorker();
    void SetIOName(const std::string& name);
    // Ends a cancelled job: percentage 100, the flag lowered.
    bool StopCancelled();

    ProjectIO::DBAccessor m_db;
    MeshSession* m_session = nullptr;
    std::map<std::string, float> m_tagOpacities;
    // Guarded by m_tagMutex: load tasks look tags up while the frame thread may add some.
    std::map<std::string, std::shared_ptr<MeshTag>> m_tags;
    mutable std::mutex m_tagMutex;
    float m_surfaceGlobalOpacity = 1.0f;
    std::array<MeshPtr, 2> m_handMeshes;
    MeshPtr m_highlightedMesh;
    std::shared_ptr<KZ::Texture> m_meshLabelTexture;
    glm::ivec2 m_meshLabelSize{0};
    std::array<bool, 2> m_handSelectionFlags{true, true};
    std::atomic<bool> m_stopping{false};
    // m_mutex guards the task counter, both colour maps and the counts: save and load tasks
    // use them while the frame thread does.
    std::atomic<bool> m_pendingWork{false};
    mutable std::mutex m_mutex;
    int32_t m_pendingTasks = 0;
    std::unordered_map<std::string, glm::vec3> m_meshColors;
    std::unordered_map<std::string, glm::vec3> m_newMeshColors;
    std::map<std::string, std::array<int32_t, 2>> m_meshMeta;
    // Task-side writes to the database, one at a time.
    std::mutex m_dbMutex;
    std::unique_ptr<TaskManager> m_taskManager;

    std::atomic<float> m_ioPercentage{0.0f};
    mutable std::mutex m_ioNameMutex;
    std::string m_ioName;
    std::atomic<int> m_ioItemCount{0};
    std::atomic<int> m_ioCurrentItem{0};
    std::atomic<int64_t> m_ioTotalLines{0};
    std::atomic<int64_t> m_ioLinesWritten{0};
    std::atomic<bool> m_cancelIO{false};
    std::thread m_ioThread;

    struct Creation;
    // Worker: reads one block with its border and prepares or queues its preparation.
    void LoadBlockTask(const std::shared_ptr<Creation>& creation, int32_t block, int index);
    // Frame thread: the GPU mask pass over one block, then its marching on a worker.
    void PrepareBlockVoxels(const std::shared_ptr<Creation>& creation, int index, Raster raster);
    // Worker: marches one block; the last one merges.
    void MarchBlockTask(const std::shared_ptr<Creation>& creation, int index, Raster raster, int channelByteOffset);
    // Blocks larger than this many cubes along an axis are marched in pieces of this size.
    static constexpr int32_t k_marchPiece = 64;
    void MergeCreation(const std::shared_ptr<Creation>& creation);
    void FinishCreatedMesh(const std::shared_ptr<Creation>& creation, const MeshPtr& mesh, int value);
    // One counted step of the creation done; the last ends it.
    void EndCreationStep(const std::shared_ptr<Creation>& creation);
    void EndCreation(const std::shared_ptr<Creation>& creation, const std::string& error);

    LabelReader m_labelReader;
    TagSource m_tagSource = TagSource::MaskLabels;
    std::pair<glm::vec3, glm::vec3> m_roi{glm::vec3(0.0f), glm::vec3(1.0f)};
    int m_channel = 0;
    bool m_simplify = false;
    int m_smoothingIterations = 0;
    bool m_uploadCreated = true;
    bool m_isMeshRequestPending = false;
    std::pair<bool, bool> m_areMenusDirty{true, true};
    int m_depth = 2;
    bool m_segmentation = false;
    std::atomic<bool> m_isCreating{false};
    std::shared_ptr<Creation> m_creation;
    std::vector<std::string> m_lastCreatedNames;
    BlockPlan m_lastBlockPlan;
    int m_lastCreatedCount = 0;
    std::string m_lastCreationError;
};
