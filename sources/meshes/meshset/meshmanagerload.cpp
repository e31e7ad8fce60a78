// Loading the stored meshes of a project into its mesh set and saving the set's new meshes:
// names and boxes first, then one task per mesh that reads and checks its records; the
// decoded mesh reaches the set on the frame thread.
#include <algorithm>

#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshrecords.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzconstants.h"
#include "rendering/kztexture/kzglcontext.h"
#include "projectfileio/dbvalues.h"
#include "taskmanager/taskmanager.h"

namespace {

using Meta = std::array<int32_t, 2>;

// Every record under the experiment's key prefix, decoded.
template <typename T>
std::vector<std::pair<std::string, T>> ReadAll(const ProjectIO::DBAccessor& db, const std::string& prefix) {
    // Comes back empty both when no experiment key can be made and when nothing is stored, so
    // callers treat the two alike.
    std::vector<std::pair<std::string, T>> values;
    std::string fullPrefix;
    if (db.MakeExperimentKey(prefix, fullPrefix)) db.ReadAllWithPrefix(fullPrefix, values);
    return values;
}

}  // namespace

// Registers only what can be shown before any geometry is read. LoadMeshes takes its work from the
// set's pending names, so this has to run before it.
void MeshManager::LoadMeshSet(MeshSet& set) {
    // Without a stored record the set gets the identity matrix.
    set.ApplyTransform(m_db.ReadExperimentValue("meshTransform", glm::mat4(1.0f)));
    const auto boxes = ReadAll<ProjectIO::Box>(m_db, MeshRecords::k_boxes);
    if (!boxes.empty()) {
        std::vector<std::pair<std::string, aabbf>> entries;
        entries.reserve(boxes.size());
        for (const auto& [key, box] : boxes) entries.emplace_back(key, aabbf{box.min, box.max});
        // The keys go in as they were read, not cut down to names. LoadMeshes puts each pending
        // entry through NameFromKey, so that function has to cope with these keys as well as with
        // the plain names added below.
        set.SetPendingMeshes(entries);
        return;
    }
    // A project stored before boxes were kept: names only, from the geometry keys.
    std::string fullPrefix;
    if (!m_db.MakeExperimentKey(MeshRecords::k_meshes, fullPrefix)) return;
    // A key with an empty value holds no geometry, so its name is left out.
    for (ProjectIO::DBAccessor::Iterator it(m_db, fullPrefix); it.Valid(); it.Next())
        if (!it.IsValueEmpty()) set.AddPendingMeshName(MeshRecords::NameFromKey(it.GetKey()));
}

// Fills the colour and count maps first, then queues one task per pending mesh. The order matters:
// LoadMeshTask looks in m_meshMeta to decide whether a mesh still needs its counts written.
void MeshManager::LoadMeshes(const std::shared_ptr<MeshSet>& set, const std::string&) {
    if (!set) return;
    const auto colours = ReadAll<glm::vec3>(m_db, MeshRecords::k_colors);
    const auto metas = ReadAll<Meta>(m_db, MeshRecords::k_meta);
    set->ApplyTransform(m_db.ReadExperimentValue("meshTransform", glm::mat4(1.0f)));
    const std::vector<std::string> pending = set->GetPendingMeshNames();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stored colours overwrite what the map holds, while the emplace below only fills gaps. A
        // pending mesh with a stored colour therefore keeps it, and one without gets
        // k_loadedDefaultColor.
        for (const auto& [key, colour] : colours) m_meshColors[MeshRecords::NameFromKey(key)] = colour;
        for (const auto& [key, meta] : metas) m_meshMeta[MeshRecords::NameFromKey(key)] = meta;
        for (const std::string& p : pending)
            m_meshColors.emplace(MeshRecords::NameFromKey(p), glm::vec3(k_loadedDefaultColor));
    }
    // Queued loads hold the set weakly, so they don't keep a closed set alive; the finishing step
    // finds it gone and does nothing.
    const std::weak_ptr<MeshSet> weakSet = set;
    // Each load reads through the binding it was queued under: the frame thread may bind the
    // manager anew (another experiment, the project reopened) while loads still run.
    const ProjectIO::DBAccessor db = m_db;
    for (const std::string& p : pending) {
        const std::string name = MeshRecords::NameFromKey(p);
        // The work leaves the frame thread's share in the slot; a task that gave up leaves it empty.
        auto slot = std::make_shared<std::function<void()>>();
        auto task = std::make_unique<Task>([this, db, weakSet, name, slot] { *slot = LoadMeshTask(db, weakSet, name); },
                                           [slot] {
                                               if (*slot) (*slot)();
                                           },
                                           "load mesh " + name);
        Tasks().AddTask(std::move(task));
    }
}

// Tells the set that a pending mesh is settled although no mesh was added. It is called from
// lambdas that capture only the set and the name, so it can't use members of the manager.
void MeshManager::DropPendingMesh(const std::weak_ptr<MeshSet>& set, const std::string& name) {
    if (const std::shared_ptr<MeshSet> target = set.lock()) target->OnMeshLoaded(name, false);
}

// Does the slow reading and decoding and returns what is left for the frame thread. The result is
// empty when the manager is stopping, a drop of the pending name when the geometry can't be used,
// and otherwise the hand-over of the finished mesh.
std::function<void()> MeshManager::LoadMeshTask(ProjectIO::DBAccessor db, const std::weak_ptr<MeshSet>& set,
                                                const std::string& name) {
    if (m_stopping) return {};
    MeshRecords::Geometry geometry;
    std::string error;
    bool missing = false;
    const bool decoded = MeshRecords::ReadStored(db, name, geometry, missing, error);
    // Missing and damaged geometry end the same way for the set; only the log message differs.
    if (!decoded && missing) {
        Print(LogWarning, "Mesh %s has no geometry record; it is not shown", name.c_str());
        return [set, name] { DropPendingMesh(set, name); };
    }
    if (!decoded) {
        Print(LogWarning, "Mesh %s is damaged and is not shown: %s", name.c_str(), error.c_str());
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return [set, name] { DropPendingMesh(set, name); };
    }
    if (m_stopping) return {};
    auto mesh = std::make_shared<SurfaceMesh>(std::move(geometry), name, &m_stopping);
    // A mesh built while the stop flag was raised is discarded here, before its counts and box
    // could be written to the database.
    if (m_stopping) return {};

    std::vector<std::shared_ptr<MeshTag>> tags;
    // Read before m_tagMutex is taken, so the lock covers only the lookups in m_tags.
    const auto tagNames = db.ReadExperimentValue(MeshRecords::k_specificTags + name, std::vector<std::string>());
    {
        std::lock_guard<std::mutex> lock(m_tagMutex);
        for (const std::string& tagName : tagNames) {
            const auto found = m_tags.find(tagName);
            // A tag missing from the project's list still names the mesh's tag for review.
            tags.push_back(found != m_tags.end() ? found->second : std::make_shared<MeshTag>(MeshTag{tagName, 0, 0.0f}));
        }
    }
    mesh->SetTags(std::move(tags));

    bool counted = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The answer is copied out so that m_mutex is released before m_dbMutex is taken; the two
        // are not held together here.
        counted = m_meshMeta.count(name) != 0;
    }
    // Only the count record decides this, so a box that already exists is replaced too. The pair
    // is the vertex count and a third of the index count: 8 vertices and 36 indices are stored as
    // {8, 12}.
    if (!counted) {
        // A project stored before counts were kept: write them and the box of the geometry.
        const Meta meta{mesh->GetVertexCount(), mesh->GetIndexCount() / 3};
        std::lock_guard<std::mutex> lock(m_dbMutex);
        db.WriteExperimentValue(MeshRecords::k_meta + name, meta);
        db.Delete(MeshRecords::k_boxes + name);
        db.WriteExperimentValue(MeshRecords::k_boxes + name, ProjectIO::Box{mesh->GetBoxMin(), mesh->GetBoxMax()});
    }
    if (mesh->HasTextureCoords()) {
        Print(LogInfo, "loading texture image for %s", name.c_str());
        const auto material = db.ReadExperimentValue(MeshRecords::k_materials + name, MaterialRecord());
        MeshRecords::MaterialImage image;
        // A mesh without a stored texture has an empty blob, which skips decoding without a
        // warning.
        if (!material.textureBlob.empty() && !MeshRecords::DecodeMaterial(material, image, error))
            Print(LogWarning, "The material of mesh %s is damaged and is not used: %s", name.c_str(), error.c_str());
        mesh->SetPendingMaterial(std::move(image));
    }
    const glm::mat4 transform = db.ReadExperimentValue(MeshRecords::k_transform + name, glm::mat4(1.0f));
    // The transform is set before the mesh joins the set, so the set receives it already placed.
    // The lambda owns the mesh, and if the set is gone the mesh is released with it.
    return [this, set, mesh, name, transform] {
        if (const std::shared_ptr<MeshSet> target = set.lock()) {
            mesh->SetTransform(transform);
            FinishLoadedMesh(target, mesh, name);
        }
    };
}

void MeshManager::FinishLoadedMesh(const std::shared_ptr<MeshSet>& set, const MeshPtr& mesh, const std::string& name) {
    // The GPU upload (and the material texture) follows at the mesh's first draw.
    set->AddMesh(mesh);
    set->OnMeshLoaded(name, false);
}

// The pending count is raised before the task is queued, so the manager already counts as busy
// while the save waits. The last EndSaveStep in SaveMeshSetTask takes this one back.
void MeshManager::QueueMeshSetTask(const std::shared_ptr<MeshSet>& set) {
    if (!set) return;
    AddPendingTasks(1);
    const uint64_t count = set->GetNewMeshCount();
    std::vector<MeshPtr> meshes = set->GetMeshesCopy();
    // The saves write through the binding of now, whatever the frame thread binds later.
    Tasks().AddTask(std::make_unique<Task>(
        [this, db = m_db, set, meshes = std::move(meshes), count] { SaveMeshSetTask(db, set, meshes, count); },
        nullptr, "save meshes"));
}

// Lowers the pending count by one on both paths, including when the set or mesh is null, so the
// caller must have raised it beforehand.
void MeshManager::AddNewMesh(const std::shared_ptr<MeshSet>& set, const std::string& name, const MeshPtr& mesh,
                             int colourIndex) {
    if (!set || !mesh) {
        AddPendingTasks(-1);
        return;
    }
    set->AddPendingMesh(name, aabbf{mesh->GetBoxMin(), mesh->GetBoxMax()});
    const std::weak_ptr<MeshSet> weakSet = set;
    // Posted, not a task of its own: hand-overs reach the set in the order they were asked for.
    Tasks().PostToMainThread([this, weakSet, name, mesh, colourIndex] {
        if (const std::shared_ptr<MeshSet> target = weakSet.lock()) {
            // The colour goes in before the mesh does, because SaveMeshSetTask later looks it up
            // in m_newMeshColors under the mesh's name.
            SetNewMeshColor(name, GetIndexedColor(colourIndex));
            if (KZ::HasCurrentGLContext()) mesh->Upload(false);
            target->AddMesh(mesh);
            target->OnMeshLoaded(name, true);
            Print(LogInfo, "A new mesh is pushed to video memory.");
        }
        // Outside the check on the set, so the count also falls when the set was closed in the
        // meantime.
        AddPendingTasks(-1);
        if (!IsBusy()) Print(LogInfo, "All new meshes loaded.");
    });
}

// Looks at loaded meshes, then at those still loading, then at the database, going from cheap to
// costly.
bool MeshManager::IsMeshNameTaken(MeshSet& set, const std::string& name) const {
    if (set.FindMesh(name)) return true;
    const std::vector<std::string> pending = set.GetPendingMeshNames();
    if (std::find(pending.begin(), pending.end(), name) != pending.end()) return true;
    // The small records of a stored mesh tell without reading its geometry.
    for (const char* prefix : {MeshRecords::k_boxes, MeshRecords::k_meta, MeshRecords::k_colors}) {
        std::string key, value;
        if (m_db.MakeExperimentKey(prefix + name, key) && m_db.Get(key, value)) return true;
    }
    return false;
}

void MeshManager::SaveMeshSetTask(const ProjectIO::DBAccessor& db, const std::shared_ptr<MeshSet>& set,
                                  const std::vector<MeshPtr>& meshes, uint64_t count) {
    // New meshes are taken to be the last ones in the list. With 10 meshes and a count of 3 the
    // loop visits 7, 8 and 9; a count above the list's size is cut to it, so the start index can't
    // wrap below zero.
    const size_t k = size_t(std::min<uint64_t>(count, meshes.size()));
    // Raised for all steps before the first is queued, so a quick save can't bring the count to
    // zero early. For 3 meshes that makes 3 plus the 1 from QueueMeshSetTask, matched by four
    // EndSaveStep calls.
    AddPendingTasks(int(k));
    for (size_t i = meshes.size() - k; i < meshes.size(); ++i) {
        const MeshPtr& mesh = meshes[i];
        if (mesh->IsNew() && mesh->HasVertexData()) {
            // Cleared before the save is queued, so another pass over the same mesh doesn't queue
            // it twice.
            mesh->SetNew(false);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                const glm::vec3 colour = m_newMeshColors[mesh->GetName()];
                // SaveNewMeshTask reads the colour from m_meshColors, so it must be copied there
                // before the last EndSaveStep empties m_newMeshColors.
                m_meshColors[mesh->GetName()] = colour;
            }
            Tasks().AddTask(
                std::make_unique<Task>([this, db, set, mesh] { SaveNewMeshTask(db, set, mesh); }, nullptr, "save mesh"));
        } else {
            EndSaveStep(set);
        }
    }
    EndSaveStep(set);
}

void MeshManager::SaveNewMeshTask(ProjectIO::DBAccessor db, const std::shared_ptr<MeshSet>& set, const MeshPtr& mesh) {
    glm::vec3 colour(k_savedDefaultColor);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_meshColors.find(mesh->GetName());
        if (found != m_meshColors.end()) colour = found->second;
    }
    if (!m_stopping) {
        std::lock_guard<std::mutex> lock(m_dbMutex);
        mesh->SaveToDatabase(db, mesh->GetBoxMin(), mesh->GetBoxMax(), colour, glm::mat4(1.0f));
    }
    // Runs even when stopping skipped the write; otherwise the pending count would never reach
    // zero.
    EndSaveStep(set);
}

void MeshManager::EndSaveStep(const std::shared_ptr<MeshSet>& set) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Whichever step ends last cleans up, so the clean-up never depends on which finished first.
    if (--m_pendingTasks != 0) return;
    // Called with m_mutex held, which is not recursive, so SetNewMeshCount must not call back into
    // anything here that locks it.
    if (set) set->SetNewMeshCount(0);
    m_newMeshColors = {};
    Print(LogInfo, "New meshes have been saved.");
}

void MeshManager::DeleteMeshRecords(const std::string& name) {
    // An empty name would turn each key below into the bare prefix.
    if (name.empty()) return;
    for (const char* prefix : {MeshRecords::k_meshes, MeshRecords::k_boxes, MeshRecords::k_meta, MeshRecords::k_colors,
                               MeshRecords::k_specificTags, MeshRecords::k_materials, MeshRecords::k_transform,
                               MeshRecords::k_parts})
        m_db.Delete(prefix + name);
}

void MeshManager::CopyMeshMaterial(const std::string& source, const std::vector<std::string>& targets) {
    if (m_stopping) return;
    // The record is read in full before any target is deleted, so a source that is also listed as
    // a target gets its own material back.
    const auto material = m_db.ReadExperimentValue(MeshRecords::k_materials + source, MaterialRecord());
    // A source without a texture leaves the targets' materials as they are.
    if (material.textureBlob.empty()) return;
    for (const std::string& target : targets) {
        if (!MeshRecords::IsStorableName(target)) continue;
        m_db.Delete(MeshRecords::k_materials + target);
        m_db.WriteExperimentValue(MeshRecords::k_materials + target, material);
    }
}

void MeshManager::SaveMeshTransform(const glm::mat4& transform, const std::string& name) {
    if (MeshRecords::IsStorableName(name)) m_db.WriteExperimentValue(MeshRecords::k_transform + name, transform);
}

// LoadMeshSet and LoadMeshes both read this key back.
void MeshManager::SaveMeshSetTransform(const glm::mat4& transform) { m_db.WriteExperimentValue("meshTransform", transform); }
