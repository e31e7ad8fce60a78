/*
 * Prints the state the mesh tools have left: the review, each listed mesh, the selected mesh, the
 * right hand's selector tool and the opacities set per tag. It all hangs on the current project
 * having both a mesh set and a mesh manager. The selector's logic and its panel are looked up
 * separately, so either can be reported without the other.
 */
#include "apps/qvistor/viewmeshtools.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "application/core/core.h"
#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshreviewpointmanager.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "projects/voxelproject/voxelproject.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguislider.h"
#include "toolchain/components/meshselectortool/meshselectortoollogic.h"
#include "toolchain/components/meshselectortool/meshselectortoolmenuhandler.h"
#include "toolchain/toolchainmanager.h"

namespace QvApp {

void PrintMeshTools(Core& core) {
    VoxelProject* current = core.GetCurrentProject();
    const std::shared_ptr<MeshSet> set = current ? current->GetMeshSetPtr() : nullptr;
    MeshManager* meshes = current ? current->GetMeshManager() : nullptr;
    // Leaves the whole report out, the tool and tag lines included, since those read the mesh
    // manager too.
    if (!set || !meshes) return;
    const MeshSet::MeshPtr review = set->GetReviewMesh();
    printf("Mesh review: %s, under review %s\n", set->IsInReviewMode() ? "on" : "off",
           review ? review->GetName().c_str() : "none");
    const MeshReviewPointManager* points = current->GetMeshReviewPointManager();
    for (const MeshSet::MeshPtr& mesh : set->GetMeshList()) {
        // Where its box's centre stands in the room, for a script that points at it.
        const glm::vec3 centre(set->GetMeshWorldMatrix(*mesh) * glm::vec4(mesh->GetBoxCenter(), 1.0f));
        // Without a point manager the marker count reads 0. The size_t(0) keeps that value in the
        // type that %zu expects.
        printf("Mesh %s: grade %d, %zu markers, opacity %.3f, %s, centre %.6f %.6f %.6f\n", mesh->GetName().c_str(),
               mesh->GetReviewGrade(), points ? points->GetPoints(mesh).size() : size_t(0), double(mesh->GetOpacity()),
               mesh->IsVisible() ? "visible" : "hidden", centre.x, centre.y, centre.z);
    }
    const MeshSet::MeshPtr selected = meshes->GetSelectedMesh();
    printf("Selected mesh: %s\n", selected ? selected->GetName().c_str() : "none");
    // Asks for the right hand alone; a selector held in the left hand is not reported.
    if (const ToolchainManager* tools = core.GetToolchainManager())
        if (const ToolchainPtr& tool = tools->GetTool(true))
            if (const auto* logic = tool->GetComponent<MeshSelectorToolLogic>()) {
                const glm::ivec2 size = meshes->GetMeshLabelSize();
                printf("Selection label: %d x %d %s\n", size.x, size.y, logic->GetLastLabelText().c_str());
                // An empty note prints no line at all, so a script can take the line's presence as
                // the sign of a note.
                if (!logic->GetLastMaskNote().empty()) printf("Create Mask: %s\n", logic->GetLastMaskNote().c_str());
            }
    // The opacity sliders of the right hand's selector panel, as the menus' controls are printed.
    if (const ToolchainManager* tools = core.GetToolchainManager())
        if (const ToolchainPtr& tool = tools->GetTool(true))
            if (const auto* handler = tool->GetComponent<MeshSelectorToolMenuHandler>(); handler && handler->GetRoot())
                if (KZ::GUIElement* list = handler->GetRoot()->FindElement("mesh_tags_scrollwindow"))
                    list->ForEachChild([](KZ::GUIElement& row) {
                        const auto* slider = row.Find<KZ::GUISlider>("mesh_tag_opacity_slider");
                        // Leaves the lambda for this row alone; the walk goes on with the next
                        // child.
                        if (!slider) return;
                        // These are the element's own GUI coordinates, not window pixels, which is
                        // why they are printed with six decimals.
                        const KZ::GUIRect r = slider->GetRect();
                        std::string name = slider->GetArgument();
                        // The line is split at spaces, so the name has to stay one word: "left
                        // lung" becomes "left_lung". The tag lines below keep their spaces, and a
                        // script that matches the two must allow for that.
                        std::replace(name.begin(), name.end(), ' ', '_');
                        printf("Control 2 slider:%s %.6f %.6f %.6f %.6f\n", name.c_str(), r.left, r.top, r.right, r.bottom);
                    });
    for (const auto& [tag, opacity] : meshes->GetTagOpacities()) printf("Tag opacity: %s %.3f\n", tag.c_str(), double(opacity));
}

}  // namespace QvApp
