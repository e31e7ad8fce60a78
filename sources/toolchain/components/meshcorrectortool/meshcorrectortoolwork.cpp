// The mesh corrector's background work: the cut and the join on the mesh manager's workers,
// over private copies of the meshes' arrays, and their completions on the frame thread, which
// alone change the mesh set and the logic.
#include <filesystem>

#include <glm/matrix.hpp>

#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "kzframework/kzassert.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortooljob.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoollogic.h"

namespace {

// A copy of the mesh's CPU arrays for a worker: the set's mesh may be drawn, uploaded or
// released meanwhile. A mesh that gave up its arrays after upload reads them back and gives
// them up again. Null when neither is possible (a mesh not uploaded yet without arrays).
std::shared_ptr<SurfaceMesh> Snapshot(SurfaceMesh& mesh) {
    bool readBack = false;
    if (!mesh.HasVertexData()) {
        if (!mesh.DownloadGeometry(false)) return nullptr;
        readBack = true;
    }
    auto copy = std::make_shared<SurfaceMesh>(mesh.GetName());
    copy->SetVertices(mesh.GetVertices(), mesh.GetFloatsPerVertex());
    if (!mesh.GetIndices32().empty())
        copy->SetIndices32(mesh.GetIndices32());
    else
        copy->SetIndices16(mesh.GetIndices16());
    copy->SetBoundingBox(mesh.GetBoxMin(), mesh.GetBoxMax());
    if (readBack) mesh.ReleaseGeometry();
    return copy;
}

}  // namespace

std::string MeshCorrectorToolLogic::TaggedName(const std::string& name, const std::string& tag) {
    const std::filesystem::path path(name);
    return path.stem().string() + tag + path.extension().string();
}

std::string MeshCorrectorToolLogic::FreeName(const MeshCorrectorTarget& target, const std::string& source,
                                             const std::string& tag, const std::string& also) const {
    // A stored mesh of the same name would have its records overwritten on accept, and a
    // remove by name could hit it: a number after the tag keeps the names apart.
    std::string name = TaggedName(source, tag);
    for (int n = 2; n < 10000 && (name == also || target.manager->IsMeshNameTaken(*target.set, name)); ++n)
        name = TaggedName(source, tag + std::to_string(n));
    return name;
}

void MeshCorrectorToolLogic::Queue(const std::shared_ptr<Job>& job,
                                   void (MeshCorrectorToolLogic::*finish)(const std::shared_ptr<Job>&)) {
    MeshManager* manager = job->manager;
    manager->AddPendingTasks(1);
    m_job = job;
    const std::weak_ptr<bool> alive = m_alive;
    std::function<void()> work = [job] {
        if (job->work) job->work(*job);
    };
    manager->GetTaskManager().AddTask(std::make_unique<Task>(
        std::move(work),
        [this, alive, job, finish, manager] {
            // The count goes back whatever became of the operation; the rest only while it is
            // still this tool's operation.
            manager->AddPendingTasks(-1);
            // Kept meshes stop counting as new even when the tool has moved on: a later
            // discard of that set must not take them.
            if (job->keepOnDone)
                if (const std::shared_ptr<MeshSet> set = job->set.lock())
                    for (size_t i = 0; i < job->results.size(); ++i) set->KeepNewMesh();
            if (!alive.lock() || m_job != job) return;
            m_job.reset();
            (this->*finish)(job);
        },
        job->name));
}

void MeshCorrectorToolLogic::StartSplit(const MeshCorrectorTarget& target) {
    const MeshPtr source = m_selection.back();
    std::shared_ptr<SurfaceMesh> copy = Snapshot(*source);
    if (!copy) {
        Print(LogWarning, "Mesh %s has no geometry to cut yet.", source->GetName().c_str());
        return;
    }
    SetMode(MeshCorrectorMode::Processing);
    // The disc's plane, from the scene into the source's vertex coordinates.
    glm::vec3 point, normal;
    HandPlane(point, normal);
    const glm::mat4 toMesh = glm::inverse(target.set->GetMeshWorldMatrix(*source));
    m_splitPlanes.push_back({glm::vec3(toMesh * glm::vec4(point, 1.0f)), glm::vec3(toMesh * glm::vec4(normal, 0.0f))});
    const SplitPlane& plane = m_splitPlanes.back();
    Print(LogInfo, "Cutting mesh %s by the plane through %g %g %g with normal %g %g %g", source->GetName().c_str(),
          plane.point.x, plane.point.y, plane.point.z, plane.normal.x, plane.normal.y, plane.normal.z);

    auto job = std::make_shared<Job>();
    job->name = "split mesh " + source->GetName();
    job->set = target.set;
    job->manager = target.manager;
    job->sources = {source};
    job->plane = m_splitPlanes.back();
    const std::string positive = FreeName(target, source->GetName(), "_p");
    job->results = {std::make_shared<SurfaceMesh>(positive),
                    std::make_shared<SurfaceMesh>(FreeName(target, source->GetName(), "_n", positive))};
    job->work = [copy](Job& j) {
        MeshSplit::SplitMesh(*copy, j.plane, *j.results[0], *j.results[1]);
        j.hit = j.results[0]->GetIndexCount() >= 3 && j.results[1]->GetIndexCount() >= 3;
        if (!j.hit) return;
        for (const std::shared_ptr<SurfaceMesh>& part : j.results) part->BuildPickStructure(false);
    };
    Queue(job, &MeshCorrectorToolLogic::FinishSplit);
    Print(LogInfo, "2 mesh splitting tasks have been pushed to queue.");
}

void MeshCorrectorToolLogic::FinishSplit(const std::shared_ptr<Job>& job) {
    m_splitPlanes.clear();
    const std::shared_ptr<MeshSet> set = job->set.lock();
    if (job->hit && set) {
        const MeshPtr& source = job->sources.front();
        source->SetVisible(false);
        m_positivePart = job->results[0];
        m_negativePart = job->results[1];
        for (const MeshPtr& part : job->results) {
            part->SetTransform(source->GetTransform());
            job->manager->AddPendingTasks(1);
            job->manager->AddNewMesh(set, part->GetName(), part, m_newMeshCounter++);
        }
        SetMode(MeshCorrectorMode::SplitReview);
        ShowConfirmation();
    } else {
        // The plane missed the mesh: cut again with another plane.
        SetMode(MeshCorrectorMode::SplitCut);
    }
    Print(LogInfo, "mesh splitting tasks done.");
}

void MeshCorrectorToolLogic::StartMerge(const MeshCorrectorTarget& target) {
    // The mesh with more indices first; on equal counts the one picked second.
    MeshPtr first = m_selection[0], second = m_selection[1];
    if (second->GetIndexCount() >= first->GetIndexCount()) std::swap(first, second);
    std::shared_ptr<SurfaceMesh> a = Snapshot(*first), b = a ? Snapshot(*second) : nullptr;
    if (!a || !b) {
        Print(LogWarning, "Mesh %s has no geometry to join yet.", (a ? second : first)->GetName().c_str());
        return;
    }
    SetMode(MeshCorrectorMode::Processing);
    auto job = std::make_shared<Job>();
    job->name = "merge meshes";
    job->leaveTo = MeshCorrectorMode::MergePickFirst;
    job->set = target.set;
    job->manager = target.manager;
    job->sources = {m_selection[0], m_selection[1]};
    job->results = {std::make_shared<SurfaceMesh>(FreeName(target, m_selection[0]->GetName(), "_m"))};
    job->work = [a, b](Job& j) {
        j.hit = MeshSplit::MergeMeshes(*j.results[0], *a, *b) && j.results[0]->GetIndexCount() >= 3;
        if (j.hit) j.results[0]->BuildPickStructure(false);
    };
    Queue(job, &MeshCorrectorToolLogic::FinishMerge);
    Print(LogInfo, "1 mesh merging task has been pushed to queue.");
}

void MeshCorrectorToolLogic::FinishMerge(const std::shared_ptr<Job>& job) {
    const std::shared_ptr<MeshSet> set = job->set.lock();
    if (!job->hit || !set) {
        Print(LogWarning, "The meshes could not be joined.");
        ClearSelection();
        SetMode(MeshCorrectorMode::MergePickFirst);
        return;
    }
    m_mergedMesh = job->results[0];
    m_mergedMesh->SetTransform(job->sources[0]->GetTransform());
    job->manager->AddPendingTasks(1);
    job->manager->AddNewMesh(set, job->results[0]->GetName(), job->results[0], m_newMeshCounter++);
    SetMode(MeshCorrectorMode::MergeReview);
    ShowConfirmation();
}

void MeshCorrectorToolLogic::FinishCommit(const std::shared_ptr<Job>& job) {
    ClearSelection();
    switch (job->leaveTo) {
        case MeshCorrectorMode::MergePickFirst:
            SetMode(MeshCorrectorMode::MergePickFirst);
            SetMergeMode();
            break;
        case MeshCorrectorMode::DeletePick:
            SetMode(MeshCorrectorMode::DeletePick);
            SetDeleteMode();
            break;
        default:
            SetMode(MeshCorrectorMode::SplitPick);
            SetSplitMode();
            break;
    }
}

void MeshCorrectorToolLogic::DropJob() {
    m_job.reset();
    m_splitPlanes.clear();
}
