/*
 * Runs mesh imports and OBJ exports on one background thread, restores tag opacities from the
 * database and owns a task pool made on demand. A start call joins the previous job, resets the
 * progress fields and gives the worker its own argument lists and database accessor. The worker
 * then publishes file name, item number and percentage for pollers, and each return path of a job
 * leaves the percentage at 100. Cancelling is cooperative: jobs test a flag between imported files
 * and after each exported line.
 */
#include "foundation/meshset/meshmanager.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <locale>
#include <type_traits>

#include "configsettings/configmanager.h"
#include "kzframework/kzassert.h"
#include "taskmanager/taskmanager.h"
#include "kzframework/kzfilesystem/kzserialisation.h"
#include "kzframework/stringencoding.h"
#include "foundation/meshset/meshfileloaders.h"
#include "foundation/meshset/meshrecords.h"
#include "projectfileio/dbvalues.h"

namespace {

// Keys of the experiment values. The tag list sits under one key; the prefixes are joined with a
// name, so tag "bone" has its opacity under "tagOpacities::bone".
constexpr const char* k_tagsKey = "meshTags";
constexpr const char* k_tagOpacityPrefix = "tagOpacities::";
constexpr const char* k_meshesPrefix = "meshes::";
constexpr const char* k_meshMetaPrefix = "meshMeta::";

std::string Lower(std::string text) {
    const std::locale locale;
    for (char& c : text) c = std::tolower(c, locale);
    return text;
}

}  // namespace

MeshManager::MeshManager() {
    // Each setting is saved as it is reset, so a start that stops half-way leaves the ones
    // already reset in the file.
    const auto reset = [](const char* name, auto value) {
        // The argument's type picks the setter, so a switch must be passed as false, not 0, which
        // would be stored as a float.
        if constexpr (std::is_same_v<decltype(value), bool>)
            ConfigManager::SetBoolVariable(name, value);
        else
            ConfigManager::SetFloatVariable(name, value);
        ConfigManager::SaveConfig();
    };
    reset("mcConnectedComponents", false);
    reset("mcSimpl", false);
    reset("mcDepth", 0.0f);
    reset("mcSmoothness", 0.0f);
    reset("mcSegmentation", false);
    reset("mcHighestRes", false);
}

// Any set bit in a byte turns its flag on, so the getter returns a normalised value: 0x0302 gives
// {true, true} and reads back as 0x0101.
void MeshManager::SetHandSelectionFlags(uint16_t flags) {
    m_handSelectionFlags = {(flags & 0xFFu) != 0, (flags >> 8) != 0};
}

uint16_t MeshManager::GetHandSelectionFlags() const {
    return uint16_t((m_handSelectionFlags[0] ? 1u : 0u) | (m_handSelectionFlags[1] ? 0x100u : 0u));
}

MeshManager::~MeshManager() {
    // The worker uses this object, and destroying a joinable std::thread ends the process. The
    // cancel flag is not set here, so a running job is waited for.
    JoinWorker();
    m_stopping = true;
    // Each worker finishes its task; queued tasks and completions are dropped with the pool.
    if (m_taskManager) m_taskManager->StopWorkers();
    m_taskManager.reset();
}

TaskManager& MeshManager::Tasks() {
    // Made on first use: the short-lived managers of file jobs never need workers.
    if (!m_taskManager) m_taskManager = std::make_unique<TaskManager>("Mesh Manager");
    return *m_taskManager;
}

// Covers mesh creation, up to its hand-over on the frame thread, and pending tasks. Import and
// export jobs are not included; they are followed through the percentage.
bool MeshManager::IsBusy() const {
    if (m_isCreating.load()) return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pendingTasks != 0;
}

// IsBusy stays true until the deltas sum to zero, so every task added needs a matching negative
// delta.
void MeshManager::AddPendingTasks(int delta) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pendingTasks += delta;
}

void MeshManager::WaitForTasks() {
    if (m_taskManager) m_taskManager->WaitUntilIdle();
}

void MeshManager::JoinWorker() {
    // Joining a thread that is not joinable throws, and assigning to one that still is ends the
    // process; the start calls therefore come through here first.
    if (m_ioThread.joinable()) m_ioThread.join();
}

void MeshManager::SetIOName(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_ioNameMutex);
    m_ioName = name;
}

std::string MeshManager::GetIOName() const {
    std::lock_guard<std::mutex> lock(m_ioNameMutex);
    return m_ioName;
}

// Clears the flag so that the next job does not stop at once. The constant false lets a job return
// this call as its own result.
bool MeshManager::StopCancelled() {
    m_ioPercentage = 100.0f;
    m_cancelIO = false;
    return false;
}

void MeshManager::LoadTagOpacities(ProjectIO::DBAccessor db) {
    m_db = std::move(db);
    for (const std::string& tag : m_db.ReadExperimentValue(k_tagsKey, std::vector<std::string>())) {
        const float opacity = m_db.ReadExperimentValue(k_tagOpacityPrefix + tag, 1.0f);
        // A stored opacity that is no number would make every mesh of the tag vanish or worse.
        m_tagOpacities[tag] = std::isfinite(opacity) ? opacity : 1.0f;
        auto entry = std::make_shared<MeshTag>();
        entry->name = tag;
        // Taken only after the database reads of this tag, so users of m_tags never wait for the
        // database.
        std::lock_guard<std::mutex> lock(m_tagMutex);
        m_tags[tag] = std::move(entry);
    }
}

void MeshManager::StartImport(std::vector<std::wstring> paths) {
    JoinWorker();
    // Reset here, not only on the worker, so that a poll right after the start sees this job.
    m_ioPercentage = 0.0f;
    SetIOName("");
    m_ioCurrentItem = 0;
    // The size must be read before the list is moved into the worker below.
    m_ioItemCount = static_cast<int>(paths.size());
    m_ioThread = std::thread([this, paths = std::move(paths), db = m_db] { ImportMeshFiles(paths, db); });
}

void MeshManager::StartSaveMeshes(std::vector<std::string> names, std::vector<std::wstring> paths) {
    JoinWorker();
    m_ioPercentage = 0.0f;
    SetIOName("");
    m_ioCurrentItem = 0;
    m_ioItemCount = static_cast<int>(paths.size());
    m_ioThread = std::thread([this, names = std::move(names), paths = std::move(paths), db = m_db] {
        WriteMeshOBJs(names, paths, db);
    });
}

// Runs on the calling thread and returns the result, which the worker of StartImport drops.
bool MeshManager::ImportMeshFile(const std::vector<std::wstring>& paths) { return ImportMeshFiles(paths); }

bool MeshManager::ImportMeshFiles(const std::vector<std::wstring>& paths, ProjectIO::DBAccessor db) {
    SetIOName("");
    m_ioPercentage = 0.0f;
    m_ioItemCount = static_cast<int>(paths.size());
    m_ioCurrentItem = 0;
    bool allStored = true;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (m_cancelIO) return StopCancelled();
        const std::filesystem::path path(StringEncoding::WideToBytes(paths[i]));
        SetIOName(path.filename().string());
        ++m_ioCurrentItem;
        Print(LogInfo, "%s", path.string().c_str());
        const std::string extension = Lower(path.extension().string());
        const std::string name = path.stem().string();
        // Stays true for an extension not handled below: such a file is skipped without failing
        // the import. A failed load does not stop the files after it.
        bool stored = true;
        if (extension == ".obj") {
            stored = MeshFileLoaders::LoadOBJ(path.string(), name, db);
        } else if (extension == ".fbx") {
            stored = MeshFileLoaders::LoadFBX(path.string(), name, db);
        } else if (extension == ".glb") {
            stored = MeshFileLoaders::LoadGLB(path.string(), name, db);
        } else if (extension == ".ng") {
            stored = MeshFileLoaders::LoadNgMesh(path.string(), name, db);
        } else if (extension == ".stp" || extension == ".step") {
            stored = MeshFileLoaders::LoadSTEP(path.string(), name, db);
        }
        allStored = allStored && stored;
        m_ioPercentage = static_cast<float>(i + 1) / static_cast<float>(paths.size()) * 100.0f;
    }
    m_ioPercentage = 100.0f;  // also for an empty list, so that pollers see the end
    return allStored;
}

bool MeshManager::WriteMeshOBJs(const std::vector<std::string>& names, const std::vector<std::wstring>& paths,
                                ProjectIO::DBAccessor db) {
    SetIOName("");
    m_ioPercentage = 0.0f;
    m_ioItemCount = static_cast<int>(paths.size());
    m_ioCurrentItem = 0;
    m_ioTotalLines = 0;
    m_ioLinesWritten = 0;
    for (const std::string& name : names) {
        const auto meta = db.ReadExperimentValue(k_meshMetaPrefix + name, std::array<int32_t, 2>{0, 0});
        // Expected output lines: stored counts {8, 12} add 20, matching 8 "v" and 12 "f" lines.
        // Missing or negative counts add nothing.
        m_ioTotalLines += std::max(0, meta[0]) + int64_t(std::max(0, meta[1]));
    }
    bool ok = true;
    // Names and paths pair up by index, and the shorter list ends the loop. The first failure
    // stops the export; files finished before it stay.
    for (size_t i = 0; ok && i < paths.size() && i < names.size(); ++i) {
        ++m_ioCurrentItem;
        std::filesystem::path path(StringEncoding::WideToBytes(paths[i]));
        SetIOName(path.filename().string());
        if (path.has_extension()) path.replace_extension(".obj");
        const auto record = db.ReadExperimentValue(k_meshesPrefix + names[i], MeshRecord());
        MeshRecords::Geometry geometry;
        std::string why;
        if (!MeshRecords::Decode(record, geometry, why)) {
            Print(LogError, "The stored mesh %s is damaged (%s); %s was not written.", names[i].c_str(), why.c_str(),
                  path.string().c_str());
            ok = false;
            break;
        }
        // The target is replaced only by the final rename, so a cancelled or failed write leaves
        // an earlier file there as it was.
        std::filesystem::path temporary = path;
        temporary += ".partial";
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            Print(LogError, "Error cannot open file: %s\n", path.string().c_str());
            ok = false;
            break;
        }
        const size_t floatsPerVertex = size_t(geometry.floatsPerVertex);
        const size_t vertexCount = size_t(geometry.VertexCount());
        const size_t indexCount = size_t(geometry.IndexCount());
        char line[128];
        auto progress = [&]() {
            ++m_ioLinesWritten;
            if (m_ioTotalLines > 0)
                m_ioPercentage = static_cast<float>(m_ioLinesWritten.load()) / static_cast<float>(m_ioTotalLines.load()) * 100.0f;
            return !m_cancelIO;
        };
        bool cancelled = false;
        for (size_t v = 0; v < vertexCount && !cancelled; ++v) {
            // The position is the first three floats of a vertex; with 8 floats per vertex, vertex
            // 2 starts at float 16.
            const float* xyz = geometry.vertices.data() + v * floatsPerVertex;
            const int length = std::snprintf(line, sizeof(line), "v %f %f %f\n", xyz[0], xyz[1], xyz[2]);
            // snprintf returns the length the full text would need, which can exceed the buffer;
            // the minimum keeps the write inside it.
            out.write(line, std::min<int>(length, sizeof(line) - 1));
            cancelled = !progress();
        }
        // An incomplete last triangle is left out: 7 indices give triangles at 0 and 3 only.
        for (size_t t = 0; t + 2 < indexCount && !cancelled; t += 3) {
            uint32_t index[3];
            for (size_t k = 0; k < 3; ++k)
                index[k] = geometry.indices16.empty() ? geometry.indices32[t + k] : geometry.indices16[t + k];
            // OBJ counts vertices from 1, so stored indices 0, 1, 2 are written as 1 2 3.
            const int length = std::snprintf(line, sizeof(line), "f %d %d %d\n", int(index[0] + 1), int(index[1] + 1), int(index[2] + 1));
            out.write(line, std::min<int>(length, sizeof(line) - 1));
            cancelled = !progress();
        }
        // Closing flushes the buffer, so a late write error, such as a full disk, shows in the
        // stream state tested next.
        out.close();
        std::error_code error;
        if (cancelled || !out) {
            std::filesystem::remove(temporary, error);
            if (cancelled) return StopCancelled();
            Print(LogError, "Error cannot write file: %s\n", path.string().c_str());
            ok = false;
            break;
        }
        std::filesystem::rename(temporary, path, error);
        if (error) {
            std::filesystem::remove(temporary, error);
            Print(LogError, "Error cannot write file: %s\n", path.string().c_str());
            ok = false;
        }
    }
    // The job has ended either way; pollers release the manager once they see 100.
    m_ioPercentage = 100.0f;
    return ok;
}

// Each call makes a separate manager with its own progress and cancel state; its constructor also
// resets and saves the mc settings.
ProjectIO::MeshIOFactory MeshManager::Factory() {
    return [] { return std::make_shared<MeshManager>(); };
}
