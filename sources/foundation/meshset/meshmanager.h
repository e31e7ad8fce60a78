#pragma once
// The project's surface meshes as far as the project store needs them: mesh-file imports
// into the mesh records and OBJ exports of stored meshes, run on one file worker whose
// progress other threads poll.
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "projectfileio/annotationservices.h"
#include "projectfileio/dbaccessor.h"

class MeshManager : public ProjectIO::MeshIO {
public:
    MeshManager();
    // Joins a file worker that is still running.
    ~MeshManager() override;
    MeshManager(const MeshManager&) = delete;
    MeshManager& operator=(const MeshManager&) = delete;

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

    // Stores an OBJ file as the mesh `name`; false (logged) when it cannot be read.
    static bool LoadOBJ(const std::filesystem::path& path, const std::string& name, ProjectIO::DBAccessor& db);

private:
    void JoinWorker();
    void SetIOName(const std::string& name);
    // Ends a cancelled job: percentage 100, the flag lowered.
    bool StopCancelled();

    ProjectIO::DBAccessor m_db;
    std::map<std::string, float> m_tagOpacities;

    std::atomic<float> m_ioPercentage{0.0f};
    mutable std::mutex m_ioNameMutex;
    std::string m_ioName;
    std::atomic<int> m_ioItemCount{0};
    std::atomic<int> m_ioCurrentItem{0};
    std::atomic<int64_t> m_ioTotalLines{0};
    std::atomic<int64_t> m_ioLinesWritten{0};
    std::atomic<bool> m_cancelIO{false};
    std::thread m_ioThread;
};
