/*
 * Collects the mesh review options into one request and applies it to the open project.
 * AddMeshReviewOption checks and stores one option at a time without touching the engine.
 * BeginMeshReview then finds the mesh, puts the mesh set into review mode, loads the stored review
 * and applies marks, erasures, undo and grade in that fixed order, whatever order the options were
 * given in. It runs no frames itself: it marks the review dirty and leaves the writing to the
 * frames that follow.
 */
#include "apps/qvistor/meshreviewview.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include <glm/mat4x4.hpp>

#include "apps/qvistor/commandfailure.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshreviewpointmanager.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/frame/qvapplication.h"

namespace QvApp {

namespace {

// `count` finite numbers joined by commas, nothing else.
bool ParseNumbers(const char* text, float* numbers, int count) {
    const char* at = text;
    const char* end = text + std::strlen(text);
    for (int i = 0; i < count; ++i) {
        const auto result = std::from_chars(at, end, numbers[i]);
        if (result.ec != std::errc() || !std::isfinite(numbers[i])) return false;
        at = result.ptr;
        // A comma is needed between numbers but not after the last, so with a count of 3 "1,2"
        // fails here and "1,2,3," fails at the final test.
        if (i + 1 < count && (at == end || *at++ != ',')) return false;
    }
    return at == end;
}

// The grade names of the review record.
const std::map<std::string, int> k_grades = {
    {"Unreviewed", SurfaceMesh::Unreviewed}, {"Good", SurfaceMesh::Good}, {"Bad", SurfaceMesh::Bad}};

}  // namespace

bool IsMeshReviewOption(const std::string& option) {
    return option == "--review" || option == "--mark" || option == "--erase" || option == "--undo" ||
           option == "--grade";
}

bool MeshReviewOptionTakesValue(const std::string& option) { return option != "--undo"; }

// Repeated marks and erase points add up, while a repeated --review or --grade replaces the
// earlier value. A refused value leaves the request as it was.
bool AddMeshReviewOption(MeshReviewRequest& request, const std::string& option, const char* value) {
    if (option == "--undo") {
        request.undo = true;
        return true;
    }
    if (option == "--review") {
        // An empty name must not be stored, since IsRequested takes an empty mesh name to mean
        // that no review was asked for.
        if (!*value) {
            return StepFailed(Refusal("--review needs a mesh name"));
        }
        request.mesh = value;
        return true;
    }
    if (option == "--grade") {
        // The name must match exactly, case included: "good" is refused.
        const auto grade = k_grades.find(value);
        if (grade == k_grades.end()) {
            return StepFailed(Refusal("--grade is Unreviewed, Good or Bad, not \"%s\"", value));
        }
        request.grade = grade->second;
        return true;
    }
    if (option == "--mark") {
        float numbers[4];
        // The colour is a whole index of the marker colours, 0 (red) to 7 (the eraser's).
        if (!ParseNumbers(value, numbers, 4) || numbers[3] != std::floor(numbers[3]) || numbers[3] < 0 ||
            numbers[3] > 7) {
            return StepFailed(Refusal("--mark takes X,Y,Z,COLOR (COLOR 0 to 7), not \"%s\"", value));
        }
        // The conversion to int is exact after the checks above: "0,0,0,2.5" was refused because
        // floor(2.5) is 2, and "0,0,0,8" because it is over 7.
        request.marks.push_back({glm::vec3(numbers[0], numbers[1], numbers[2]), int(numbers[3])});
        return true;
    }
    if (option == "--erase") {
        float numbers[3];
        if (!ParseNumbers(value, numbers, 3)) {
            return StepFailed(Refusal("--erase takes X,Y,Z, not \"%s\"", value));
        }
        request.erase.emplace_back(numbers[0], numbers[1], numbers[2]);
        return true;
    }
    return false;
}

bool BeginMeshReview(ExecutionDriver& driver, const MeshReviewRequest& request) {
    BaseProject* project = driver.GetApp()->GetCore().GetProject();
    VoxelProject* voxels = BaseProject::ToVoxelProject(project);
    MeshReviewPointManager* review = project ? project->GetMeshReviewPointManager() : nullptr;
    const std::shared_ptr<MeshSet> set = voxels ? voxels->GetMeshSetPtr() : nullptr;
    // A null project leaves `review` null, so the test stops before `project` is dereferenced.
    if (!review || !set || !project->GetMeshManager()) {
        return StepFailed(Refusal("this project has no meshes to review"));
    }
    const MeshManager* meshes = project->GetMeshManager();
    const auto byName = meshes->GetMeshesByName();
    const auto found = byName.find(request.mesh);
    // A name listed with a null mesh counts as missing, because the mesh is dereferenced below.
    if (found == byName.end() || !found->second) {
        std::string names;
        for (const auto& [name, mesh] : byName) names += (names.empty() ? "" : ", ") + name;
        return StepFailed(Refusal("the project has no mesh named \"%s\"; its meshes are: %s", request.mesh.c_str(),
                                  names.empty() ? "(none)" : names.c_str()));
    }
    const MeshReviewPointManager::MeshPtr mesh = found->second;
    set->SetReviewMode(true);
    set->SetReviewMesh(mesh);
    // Review mode shows the meshes of the tag under review: the reviewed mesh's own.
    for (const auto& tag : mesh->GetTags())
        if (tag) {
            // The first non-null tag is used; a mesh without one leaves the set's review tag
            // unchanged.
            set->SetReviewTag(tag);
            break;
        }
    // Markers are painted in the meshes' own coordinates; this is where the set places them.
    const glm::mat4 toProject = set->GetModelMatrix();
    printf("Mesh set to project:");
    // glm indexes by column first, so the translation is printed as the 13th to 15th numbers. Nine
    // significant digits are enough to read back the same float.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) printf(" %.9g", double(toProject[c][r]));
    printf("\n");
    // The stored review first, so that what follows adds to it.
    review->Load(meshes);
    // Closing the group here keeps anything left open by the load out of the group that the new
    // marks form.
    review->CloseUndoGroup(mesh);
    if (!request.marks.empty()) {
        for (const MeshReviewRequest::Mark& mark : request.marks) review->AddPoint(mark.position, mark.color, mesh);
        review->CloseUndoGroup(mesh);
    }
    for (const glm::vec3& point : request.erase) {
        // The nearest marker is looked up anew for every erase point, after the previous removal.
        // A negative id means there is none to erase, which is not an error.
        const MeshReviewPointManager::PointMarker nearest = review->GetNearestPoint(point, set.get());
        if (nearest.id < 0) continue;
        review->RemoveReviewMeshPoint(nearest, set.get());
        review->RemovePoint(nearest, mesh);
    }
    if (request.undo) review->UndoLastGroup(mesh, set.get());
    // The grade is optional so that Unreviewed can be told from no --grade at all, which keeps the
    // mesh's present grade.
    if (request.grade) mesh->SetReviewGrade(*request.grade);
    // Visiting the mesh is a review step of its own: the record is written by the next frame.
    review->SetDirty(true);
    return true;
}

}  // namespace QvApp
