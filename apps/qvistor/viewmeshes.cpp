/*
 * Prints a closing report of the open project's meshes and of the mesh corrector held in either
 * hand. The mesh part comes from the current project's mesh set and is left out without one. The
 * tool part comes from the toolchain manager and does not depend on a project.
 */
#include "viewmeshes.h"

#include <cstdio>

#include <glm/vec4.hpp>

#include "application/core/core.h"
#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoollogic.h"
#include "toolchain/toolchainmanager.h"

namespace QvApp {

void PrintMeshesAtTheEnd(Core& core) {
    VoxelProject* project = core.GetCurrentProject();
    const std::shared_ptr<MeshSet> set = project ? project->GetMeshSetPtr() : nullptr;
    if (set) {
        // Where the set's vertex coordinates land in the room (each mesh's own transform aside).
        const glm::mat4 world = set->GetWorldMatrix();
        printf("Mesh set to world:");
        // glm indexes a matrix as column, then row, so the sixteen numbers come out column by
        // column and the translation is the 13th to the 15th.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) printf(" %.6f", world[c][r]);
        printf("\n");
        for (const std::shared_ptr<SurfaceMesh>& mesh : set->GetMeshesCopy()) {
            // The box's corners in the room, for aiming at the mesh.
            const glm::mat4 world = set->GetMeshWorldMatrix(*mesh);
            // Two opposite corners are transformed, not a new box fitted around the result. After
            // a half turn about y, a box from x 0 to x 1 prints 0 and -1, so a reader must not
            // take the first corner as the smaller one.
            const glm::vec4 lo = world * glm::vec4(mesh->GetBoxMin(), 1.0f), hi = world * glm::vec4(mesh->GetBoxMax(), 1.0f);
            printf("Mesh %s: %d triangles, %s%s, new %d, room box %.6f %.6f %.6f %.6f %.6f %.6f\n", mesh->GetName().c_str(),
                   mesh->GetIndexCount() / 3, mesh->IsVisible() ? "shown" : "hidden",
                   mesh->IsHighlighted() ? ", highlighted" : "", mesh->IsNew() ? 1 : 0, lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
        }
        if (MeshManager* manager = project->GetMeshManager()) printf("Mesh manager: %s\n", manager->IsBusy() ? "busy" : "idle");
    }
    const ToolchainManager* tools = core.GetToolchainManager();
    for (const bool right : {true, false}) {
        // Without a manager the reference binds to a temporary null pointer, which lives as long
        // as the reference does, so the test below can read it.
        const ToolchainPtr& tool = tools ? tools->GetTool(right) : nullptr;
        if (const MeshCorrectorToolLogic* logic = tool ? tool->GetComponent<MeshCorrectorToolLogic>() : nullptr)
            printf("Mesh corrector %s: mode %d, %zu selected, %d new meshes made\n", right ? "right" : "left",
                   int(logic->GetMode()), logic->GetSelection().size(), logic->GetNewMeshCounter());
    }
}

}  // namespace QvApp
