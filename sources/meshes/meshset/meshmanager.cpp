/*
 * Runs mesh-file imports and OBJ exports for a project and keeps the lifetime of the threads
 * behind them. A Start call joins the previous file thread, resets the progress fields and
 * launches a job with its own copy of the database binding; the same job can also run on the
 * calling thread. While it runs, the job publishes its percentage, item count and file name
 * through atomics and a small mutex, and polls the cancel flag. LoadTagOpacities binds the
 * database that jobs use when none is passed, so it has to come before them.
 */
#include "meshes/meshset/meshmanager.h"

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
#include "meshes/meshset/meshfileloaders.h"
#include "meshes/meshset/meshrecords.h"
#include "meshes/meshset/meshrecordsnapshot.h"
#include "projectfileio/dbvalues.h"

namespace {

constexpr const char* k_tagsKey = "meshTags";
constexpr const char* k_tagOpacityPrefix = "tagOpacities::";
constexpr const char* k_meshMetaPrefix = "meshMeta::";

std::string Lower(std::string text) {
    // A default-constructed locale is a copy of the global one. The two-argument tolower takes a
    // char directly, so bytes above 127 need no cast to unsigned char as they would with the C
    // function.
    const std::locale locale;
    for (char& c : text) c = std::tolower(c, locale);
    return text;
}

}  // namespace

MeshManager::MeshManager() {
    // Each setting is saved as it is reset, so a start that stops half-way leaves the ones
    // already reset in the file.
    const auto reset = [](const char* name, auto value) {
        // The literal's type picks the setter at compile time: false goes to the bool setter, 0.0f
        // to the float one. An integer literal would also land in the float branch.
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

void MeshManager::SetHandSelectionFlags(uint16_t flags) {
    // Any non-zero byte counts as set, so the value is normalised: 0x0200 gives {false, true},
    // which GetHandSelectionFlags returns as 0x0100.
    m_handSelectionFlags = {(flags & 0xFFu) != 0, (flags >> 8) != 0};
}

uint16_t MeshManager::GetHandSelectionFlags() const {
    return uint16_t((m_handSelectionFlags[0] ? 1u : 0u) | (m_handSelectionFlags[1] ? 0x100u : 0u));
}

MeshManager::~MeshManager() {
    // The file thread uses this object's members, so it must have ended before any of them goes.
    // No cancel is raised here: a running job is waited for to its end.
    JoinWorker();
    // Raised before the workers are stopped, so that a task still running can see that the manager
    // is going away.
    m_stopping = true;
    // Each worker finishes its task; queued tasks and completions are dropped with the pool.
    if (m_taskManager) m_taskManager->StopWorkers();
    // Done in the body, while the other members still exist; left to member destruction, those
    // declared after m_taskManager would be gone before it.
    m_taskManager.reset();
}

TaskManager& MeshManager::Tasks() {
    // Made on first use: the short-lived managers of file jobs never need workers.
    if (!m_taskManager) m_taskManager = std::make_unique<TaskManager>("Mesh Manager");
    return *m_taskManager;
}

bool MeshManager::IsBusy() const {
    // Only a creation and the counted tasks make the manager busy; a file import or export on
    // m_ioThread is not looked at here.
    if (m_isCreating.load()) return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pendingTasks != 0;
}

void MeshManager::AddPendingTasks(int delta) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pendingTasks += delta;
}

void MeshManager::WaitForTasks() {
    // Without a task manager nothing was ever queued, so this returns at once rather than making
    // one just to wait on it.
    if (m_taskManager) m_taskManager->WaitUntilIdle();
}

void MeshManager::JoinWorker() {
    // Also needed before m_ioThread is assigned again: assigning to a thread that is still
    // joinable terminates the program.
    if (m_ioThread.joinable()) m_ioThread.join();
}

void MeshManager::SetIOName(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_ioNameMutex);
    m_ioName = name;
}

std::string MeshManager::GetIOName() const {
    std::lock_guard<std::mutex> lock(m_ioNameMutex);
    // The copy is made while the lock is held, so a poller never reads the string while the job
    // replaces it.
    return m_ioName;
}

bool MeshManager::StopCancelled() {
    m_ioPercentage = 100.0f;
    // Lowered so that the next job does not stop at its first check. The fixed false lets a job
    // return this call's result directly.
    m_cancelIO = false;
    return false;
}

void MeshManager::LoadTagOpacities(ProjectIO::DBAccessor db) {
    m_db = std::move(db);
    // A project without the tag list yields an empty vector and so no tags; a listed tag without a
    // stored opacity gets 1.
    for (const std::string& tag : m_db.ReadExperimentValue(k_tagsKey, std::vector<std::string>())) {
        const float opacity = m_db.ReadExperimentValue(k_tagOpacityPrefix + tag, 1.0f);
        // A stored opacity that is no number would make every mesh of the tag vanish or worse.
        m_tagOpacities[tag] = std::isfinite(opacity) ? opacity : 1.0f;
        auto entry = std::make_shared<MeshTag>();
        entry->name = tag;
        // Taken per tag and only around the map change, so load tasks looking up tags do not wait
        // for the database reads.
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
    // The count is read before the lambda below moves the vector away.
    m_ioItemCount = static_cast<int>(paths.size());
    // The binding is copied here on the calling thread; the job never touches m_db, which
    // LoadTagOpacities may replace meanwhile.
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

bool MeshManager::ImportMeshFile(const std::vector<std::wstring>& paths) { return ImportMeshFiles(paths); }

namespace {

// The geometry of a stored mesh as the project's own reader sees it; false with the reason
// when the mesh has no record, its record does not decode or it holds no triangle (an empty
// file would pass for an export).
bool ReadExportedGeometry(const ProjectIO::DBAccessor& db, const std::string& name, MeshRecords::Geometry& geometry,
                          std::string& why) {
    bool missing = false;
    std::string error;
    if (name.empty() || !MeshRecords::ReadStored(db, name, geometry, missing, error)) {
        // The reasons are worded to follow "The stored mesh <name>" in the export's log line.
        why = name.empty() || missing ? "has no geometry record" : "is damaged (" + error + ")";
        return false;
    }
    if (geometry.VertexCount() == 0 || geometry.IndexCount() < 3) {
        why = "holds no triangle";
        return false;
    }
    return true;
}

// The mesh names of an import, one per file (its stem); false with the reason when a file is
// of a format that is not read, its name cannot key the records, or two files share a name
// (the second would silently replace the first).
bool ImportNames(const std::vector<std::wstring>& paths, std::vector<std::string>& names, std::string& why) {
    names.clear();
    for (const std::wstring& wide : paths) {
        const std::filesystem::path path(StringEncoding::WideToBytes(wide));
        const std::string file = path.filename().string();
        // Loaders are looked up by the lower-case extension, so "BONE.STL" and "bone.stl" are
        // treated alike.
        if (!MeshFileLoaders::FindLoader(Lower(path.extension().string()))) {
            why = file + " is not read: mesh files are " + MeshFileLoaders::k_readExtensions;
            return false;
        }
        const std::string name = path.stem().string();
        std::string reason;
        if (!MeshRecords::IsStorableName(name, &reason)) {
            why = file + " cannot name a mesh: " + reason;
            return false;
        }
        // Folders and extensions do not tell meshes apart: a/bone.stl and b/bone.obj both give
        // "bone", and the import is refused.
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            why = "two files would both be mesh " + name;
            return false;
        }
        names.push_back(name);
    }
    return true;
}

}  // namespace

bool MeshManager::ImportMeshFiles(const std::vector<std::wstring>& paths, ProjectIO::DBAccessor db) {
    SetIOName("");
    m_ioPercentage = 0.0f;
    m_ioItemCount = static_cast<int>(paths.size());
    m_ioCurrentItem = 0;
    // All files or none: each is checked first, and a file that fails later puts back every
    // record this import changed.
    std::vector<std::string> names;
    std::string why;
    if (!ImportNames(paths, names, why)) {
        Print(LogError, "No mesh was imported: %s\n", why.c_str());
        m_ioPercentage = 100.0f;
        return false;
    }
    MeshRecordSnapshot before;
    // Has to come before the first loader runs, since Restore can only bring back what the records
    // held at this point.
    before.Take(db, names);
    for (size_t i = 0; i < paths.size(); ++i) {
        // Looked at before each file; a load already under way is not interrupted.
        if (m_cancelIO) {
            before.Restore(db);
            return StopCancelled();
        }
        const std::filesystem::path path(StringEncoding::WideToBytes(paths[i]));
        SetIOName(path.filename().string());
        ++m_ioCurrentItem;
        Print(LogInfo, "%s", path.string().c_str());
        // Not null here: ImportNames has already found a loader for the same lower-case extension
        // of each path.
        const MeshFileLoaders::Loader load = MeshFileLoaders::FindLoader(Lower(path.extension().string()));
        if (!load(path.string(), names[i], db)) {
            const bool restored = before.Restore(db);
            Print(LogError, "%s could not be imported; %s\n", path.string().c_str(),
                  restored ? "no mesh of this import was kept" : "the records of this import could not all be taken back");
            m_ioPercentage = 100.0f;
            return false;
        }
        // Counts finished files, not bytes: after the first of three files it shows about 33.
        m_ioPercentage = static_cast<float>(i + 1) / static_cast<float>(paths.size()) * 100.0f;
    }
    m_ioPercentage = 100.0f;  // also for an empty list, so that pollers see the end
    return true;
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
        // The total is an estimate from the stored counts, used for the percentage only. Negative
        // counts add nothing, and the 64-bit sum keeps two large counts from overflowing.
        m_ioTotalLines += std::max(0, meta[0]) + int64_t(std::max(0, meta[1]));
    }
    // Checked before the loop because names[i] is read with an index bounded only by paths.
    bool ok = names.size() == paths.size();
    if (!ok) Print(LogError, "%zu mesh names for %zu files: nothing was written.\n", names.size(), paths.size());
    for (size_t i = 0; ok && i < paths.size(); ++i) {
        if (paths[i].empty()) {
            Print(LogError, "Mesh %s has no file to be written to.\n", names[i].c_str());
            ok = false;
            break;
        }
        ++m_ioCurrentItem;
        std::filesystem::path path(StringEncoding::WideToBytes(paths[i]));
        SetIOName(path.filename().string());
        // "skull.stl" becomes "skull.obj", while a name without an extension is written as given.
        if (path.has_extension()) path.replace_extension(".obj");
        MeshRecords::Geometry geometry;
        std::string why;
        if (!ReadExportedGeometry(db, names[i], geometry, why)) {
            Print(LogError, "The stored mesh %s %s; %s was not written.\n", names[i].c_str(), why.c_str(),
                  path.string().c_str());
            ok = false;
            break;
        }
        std::filesystem::path temporary = path;
        // Appended to the whole name, giving "skull.obj.partial" in the same folder, so the rename
        // at the end does not have to cross file systems.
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
            // Without stored counts the total is 0; skipping the division leaves the percentage at
            // 0 until the job ends.
            if (m_ioTotalLines > 0)
                m_ioPercentage = static_cast<float>(m_ioLinesWritten.load()) / static_cast<float>(m_ioTotalLines.load()) * 100.0f;
            return !m_cancelIO;
        };
        bool cancelled = false;
        for (size_t v = 0; v < vertexCount && !cancelled; ++v) {
            // A vertex may carry more floats than its position; the stride steps over them and
            // only the first three are exported.
            const float* xyz = geometry.vertices.data() + v * floatsPerVertex;
            const int length = std::snprintf(line, sizeof(line), "v %f %f %f\n", xyz[0], xyz[1], xyz[2]);
            // snprintf returns the length the full text would need, which can exceed the buffer;
            // the cap keeps the write inside it.
            out.write(line, std::min<int>(length, sizeof(line) - 1));
            cancelled = !progress();
        }
        // One or two indices left over at the end form no triangle and are ignored: 7 indices give
        // 2 faces.
        for (size_t t = 0; t + 2 < indexCount && !cancelled; t += 3) {
            uint32_t index[3];
            for (size_t k = 0; k < 3; ++k)
                index[k] = geometry.indices16.empty() ? geometry.indices32[t + k] : geometry.indices16[t + k];
            // OBJ numbers vertices from 1, so the stored triangle 0, 1, 2 is written as "f 1 2 3".
            const int length = std::snprintf(line, sizeof(line), "f %d %d %d\n", int(index[0] + 1), int(index[1] + 1), int(index[2] + 1));
            out.write(line, std::min<int>(length, sizeof(line) - 1));
            cancelled = !progress();
        }
        // Closing flushes the last buffered text, so a disk that fills up at the very end shows in
        // the stream state tested below. It must also precede the remove or rename.
        out.close();
        // The overloads taking an error code do not throw; an exception leaving the file thread
        // would end the program.
        std::error_code error;
        if (cancelled || !out) {
            std::filesystem::remove(temporary, error);
            if (cancelled) return StopCancelled();
            Print(LogError, "Error cannot write file: %s\n", path.string().c_str());
            ok = false;
            break;
        }
        // Only now does the target name change, replacing a file already there. Unlike the import,
        // the export is not all or none: files renamed earlier in the loop stay when a later one
        // fails or is cancelled.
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

ProjectIO::MeshIOFactory MeshManager::Factory() {
    // Each call of the returned function makes a separate manager, so its constructor resets and
    // saves the creation settings again. The manager has no project database until
    // LoadTagOpacities binds one.
    return [] { return std::make_shared<MeshManager>(); };
}
