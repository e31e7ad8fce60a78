#pragma once
// One operation of the mesh corrector under way: what its worker reads and fills, and what
// its completion needs. The worker touches only `results`, `hit` and its own copies.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "meshes/meshset/meshsplit.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoollogic.h"

class MeshManager;
class MeshSet;
class SurfaceMesh;

struct MeshCorrectorToolLogic::Job {
    std::string name;
    std::weak_ptr<MeshSet> set;
    MeshManager* manager = nullptr;
    // The set's meshes the operation started from, and the new meshes it makes.
    std::vector<std::shared_ptr<SurfaceMesh>> sources;
    std::vector<std::shared_ptr<SurfaceMesh>> results;
    SplitPlane plane;
    // Runs on a worker; empty for an operation whose work is all on the frame thread.
    std::function<void(Job&)> work;
    bool hit = false;
    // A commit: its results stop counting as the set's new meshes when it is done.
    bool keepOnDone = false;
    // The mode the operation ends in, or goes back to when it is dropped.
    MeshCorrectorMode leaveTo = MeshCorrectorMode::SplitPick;
};
