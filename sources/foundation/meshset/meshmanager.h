#pragma once
// The project's surface meshes as far as the project store needs them: mesh-file imports
// into the mesh records and OBJ exports of stored meshes, run on one file worker whose
// progress other threads poll.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/raster.h"
#include "projectfileio/annotationservices.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/project.h"

class MeshSet;
class SurfaceMesh;
namespace KZ {
class Shader;
}

class MeshManager : public ProjectIO::MeshIO {
public:
    MeshManager();
    // Joins a file worker that is still running.
    ~MeshManager() override;
    MeshManager(const MeshManager&) = delete;
    MeshManager& operator=(const MeshManager&) = delete;
    // Makes the mesh jobs of the project store's table.
    static ProjectIO::MeshIOFactory Factory();

    // Binds the manager and reads the opacity of every tag of "meshTags".
    void LoadTagOpacities(ProjectIO::DBAccessor db) override;

    // Joins the previous worker and starts one importing the files by extension.
    void StartImport(std::vector<std::wstring> paths) override;
    // The same import on the calling thread; false when cancelled.
    bool ImportMeshFile(const std::vector<std::wstring>& paths) override;
    // Joins the previous worker and starts one writing mesh i to path i as OBJ text.
    void StartSaveMeshes(std::vector<std::string> names, std::vector<std::wstring> paths) override;

    float GetIOPercentage() const override { return m_ioPercentage.load(); }
    std::string GetIOName() const override;
    std::pair<int, int> GetIOItemizedProgress() const override { return {m_ioCurrentItem.load(), m_ioItemCount.load()}; }
    void CancelIO() override { m_cancelIO = true; }

    // The jobs themselves. The export writes each file under a temporary name and renames
    // it when complete, so a cancelled or failed export leaves no partial file.
    bool ImportMeshFiles(const std::vector<std::wstring>& paths);
    bool WriteMeshOBJs(const std::vector<std::string>& names, const std::vector<std::wstring>& paths);

    const std::map<std::string, float>& GetTagOpacities() const { return m_tagOpacities; }
    // The opacity every surface is drawn with on top of its tag's (0 to 1).
    float GetSurfaceGlobalOpacity() const { return m_surfaceGlobalOpacity; }
    void SetSurfaceGlobalOpacity(float opacity) { m_surfaceGlobalOpacity = opacity; }

    // Stores an OBJ file as the mesh `name`; false (logged) when it cannot be read.
    static bool LoadOBJ(const std::filesystem::path& path, const std::string& name, ProjectIO::DBAccessor& db);
    // Stores triangles as the mesh `name` of the current experiment: positions with packed
    // normals, indices, bounding box and counts. False (logged) when an index is out of range,
    // the mesh is too large or a record cannot be written.
    static bool StoreTriangleMesh(const std::string& name, const std::vector<glm::vec3>& positions,
                                  const std::vector<uint32_t>& indices, ProjectIO::DBAccessor& db);

    // ---- surfaces cut from the volume -------------------------------------------------------
    // What the tags of a creation select: painted mask labels (a voxel belongs to tag t when
    // its label is t) or intensity levels (16-bit scale: a voxel belongs when its value of the
    // mesh channel reaches the level).
    enum class TagSource { MaskLabels, IntensityLevels };
    // The painted labels of a box of a level (voxels of that level) as R16.
    using LabelReader = std::function<Raster(ProjectIO::Project& project, int frame, int level,
                                             const glm::vec3& origin, const glm::vec3& size)>;
    // The largest box, in voxels, a creation cuts meshes from: a larger region is read at the
    // finest coarser level that fits.
    static constexpr int64_t k_maxMeshVoxels = int64_t(256) * 256 * 256;

    void SetLabelReader(LabelReader reader) { m_labelReader = std::move(reader); }
    void SetTagSource(TagSource source) { m_tagSource = source; }
    // The region the meshes are cut from, as fractions of the volume (0..1 on each axis).
    void SetRoi(const std::pair<glm::vec3, glm::vec3>& roi);
    std::pair<glm::vec3, glm::vec3> GetRoi() const { return m_roi; }
    int GetChannel() const { return m_channel; }
    // Whether created meshes are simplified towards a third of their triangles ("mcSimpl"), and
    // how many smoothing passes they get.
    void SetSimplify(bool simplify) { m_simplify = simplify; }
    bool GetSimplify() const { return m_simplify; }
    void SetSmoothingIterations(int iterations) { m_smoothingIterations = iterations < 0 ? 0 : iterations; }
    int GetSmoothingIterations() const { return m_smoothingIterations; }
    void SetChannel(int channel) { m_channel = channel < 0 ? 0 : (channel > 3 ? 3 : channel); }
    void SetIsMeshRequestPending(bool pending) { m_isMeshRequestPending = pending; }
    bool GetIsMeshRequestPending() const { return m_isMeshRequestPending; }
    void SetAreMenusDirty(const std::pair<bool, bool>& dirty) { m_areMenusDirty = dirty; }
    std::pair<bool, bool> GetAreMenusDirty() const { return m_areMenusDirty; }

    // Every mesh of the project by name (a copy of the map).
    std::map<std::string, std::shared_ptr<SurfaceMesh>> GetMeshesByName() const { return m_meshesByName; }
    // Replaces a mesh of the same name.
    void AddSurfaceMesh(const std::shared_ptr<SurfaceMesh>& mesh);

    // True from the start of a creation until the frame thread's Update has handed its
    // meshes to the mesh set.
    bool IsBusy() const { return m_isCreating.load(); }
    // Starts cutting one mesh per tag of `frame` on the creation worker. The mask program is
    // the renderer's view of which voxels count; this build reads the stored voxels instead
    // (see TagSource). Refused (false, logged) while busy, without a set, a project or tags.
    bool CreateMeshes(std::shared_ptr<MeshSet> set, ProjectIO::Project project, KZ::Shader* maskProgram,
                      std::vector<uint16_t> tags, int frame);
    // The frame thread's share: the meshes of a finished creation go into their set.
    void Update();
    // Waits at most `milliseconds` for the creation worker to finish; true when it has.
    bool WaitForCreation(int milliseconds);
    // Meshes the last finished creation produced, and why it produced none.
    int GetLastCreatedCount() const { return m_lastCreatedCount; }
    const std::string& GetLastCreationError() const { return m_lastCreationError; }

private:
    void JoinWorker();
    void SetIOName(const std::string& name);
    // Ends a cancelled job: percentage 100, the flag lowered.
    bool StopCancelled();

    ProjectIO::DBAccessor m_db;
    std::map<std::string, std::shared_ptr<SurfaceMesh>> m_meshesByName;
    std::map<std::string, float> m_tagOpacities;
    float m_surfaceGlobalOpacity = 1.0f;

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
    void RunCreation(Creation& creation);
    void JoinCreation();

    LabelReader m_labelReader;
    TagSource m_tagSource = TagSource::MaskLabels;
    std::pair<glm::vec3, glm::vec3> m_roi{glm::vec3(0.0f), glm::vec3(1.0f)};
    int m_channel = 0;
    bool m_simplify = false;
    int m_smoothingIterations = 0;
    bool m_isMeshRequestPending = false;
    std::pair<bool, bool> m_areMenusDirty{true, true};
    std::atomic<bool> m_isCreating{false};
    std::mutex m_creationMutex;
    std::condition_variable m_creationDone;
    bool m_creationFinished = false;
    std::shared_ptr<Creation> m_creation;
    std::thread m_creationThread;
    int m_lastCreatedCount = 0;
    std::string m_lastCreationError;
};
