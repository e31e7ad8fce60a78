// Drives the mesh review and mesh selector tools, their panels and their hands, with events and
// values taken from the input, as a damaged layout or a replayed session might send them: menu
// events by name with any text, tick, value and progress flag; trigger, grip and pad states,
// poses and frame times; the radial actions. Opacities must stay numbers from 0 to 1, markers
// finite, grades 0 to 2.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshreviewpointmanager.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "tests/projects/voxelproject/sharingsession.h"
#include "fuzzsupport.h"
#include "fuzztoolset.h"
#include "menustates/menuevent.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/meshreviewtool/meshreviewtoollogic.h"
#include "toolchain/components/meshreviewtool/meshreviewtoolregistration.h"
#include "toolchain/components/meshreviewtool/meshreviewtoolscene.h"
#include "toolchain/components/meshselectortool/meshselectortoollogic.h"
#include "toolchain/components/meshselectortool/meshselectortoolregistration.h"
#include "toolchain/toolmenuhandler.h"

namespace {

// Builds a small closed mesh with edges along the axes of length 0.1. An offset of 0.3 puts its
// corners between 0.3 and 0.4 on each axis, clear of a mesh at offset 0.
std::shared_ptr<SurfaceMesh> Tetrahedron(const std::string& name, float offset, const std::vector<std::string>& tags) {
    auto mesh = std::make_shared<SurfaceMesh>(name);
    std::vector<glm::vec3> corners{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (glm::vec3& c : corners) c = c * 0.1f + glm::vec3(offset);
    std::string error;
    // The pick structure is built only when the triangles were accepted; the mesh is returned in
    // either case.
    if (mesh->SetTriangles(corners, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}, error)) mesh->BuildPickStructure(false);
    mesh->SetNew(false);
    mesh->SetTagNames(tags);
    return mesh;
}

const char* const k_names[] = {"begin_mesh_review", "select_review_color", "laser_mode", "color_all_supervoxels",
                               "mesh_tag_opacity", "opacity_precedence", "wrist_selection_action", "meshReview_update"};
// Mixes tag names, markup, plain numbers, a non-number and an empty text. The last two numbers do
// not fit a signed 32-bit integer, whose largest value is 2147483647.
const char* const k_values[] = {"cells", "<b>All Surfaces</b>", "organ", "0", "1", "7", "8", "-1", "x", "",
                                "2147483648", "99999999999"};
// The order matters: the entry point takes the review logic from tool 0 and the selector logic
// from tool 1.
const char* const k_tools[] = {"MeshReviewTool", "MeshSelectorTool"};

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Sets up one project with two meshes and both tools, then lets the input drive up to 64 steps.
// The limits on opacities, grades and markers are checked after every step, so a failure stops at
// the step that caused it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    QvFuzz::Bytes in(data, size);
    // Declared before the project, which is given its address, and therefore destroyed after it.
    // The tool set further down is in turn destroyed before the project that its services point
    // to.
    QvTest::SharingSession session;
    VoxelProject project(&session, false);
    project.UseHeadlessMeshSet();
    const std::shared_ptr<MeshSet> set = project.GetMeshSetPtr();
    MeshManager* meshes = project.GetMeshManager();
    if (!set || !meshes) return 0;
    set->AddMesh(Tetrahedron("a", 0.0f, {"cells"}));
    // The two meshes share one tag and only this one has the second, so tag opacities meet both a
    // shared tag and one with a single mesh.
    set->AddMesh(Tetrahedron("b", 0.3f, {"cells", "organ"}));

    auto services = std::make_shared<MeshToolServices>();
    services->currentProject = [&]() -> VoxelProject* { return &project; };
    services->openProject = services->currentProject;
    QvFuzz::ToolSet toolSet;
    // Both registrations come before the layout is made, because the layout names its components
    // by class.
    RegisterMeshReviewTool(toolSet.Registry(), services);
    RegisterMeshSelectorTool(toolSet.Registry(), services);
    if (!toolSet.Make(R"(<tools>
      <tool name="MeshReviewTool" menu="m.xml" radial="true"><component class="MeshReviewToolLogic"/>
        <component class="MeshReviewToolMenuHandler"/><component class="MeshReviewToolScene"/>
        <component class="DefaultToolDevices"/></tool>
      <tool name="MeshSelectorTool" menu="m.xml" radial="true"><component class="MeshSelectorToolLogic"/>
        <component class="MeshSelectorToolMenuHandler"/><component class="DefaultToolScene"/>
        <component class="DefaultToolDevices"/></tool></tools>)",
                  {std::begin(k_tools), std::end(k_tools)}))
        return 0;
    const std::shared_ptr<QvFuzz::Hand>& hand = toolSet.GetHand();
    std::vector<ToolchainPtr>& tools = toolSet.Tools();
    auto* review = tools[0]->GetComponent<MeshReviewToolLogic>();
    auto* selector = tools[1]->GetComponent<MeshSelectorToolLogic>();
    if (!review || !selector) return 0;

    for (int step = 0; step < 64 && in.More(); ++step) {
        // One byte picks both the tool and the kind of step. With two tools, 7 gives tool 7 % 2 =
        // 1, the selector, and step 7 / 2 % 6 = 3, a radial action.
        const uint8_t kind = in.Take<uint8_t>();
        Toolchain& tool = *tools[kind % tools.size()];
        switch ((kind / tools.size()) % 6) {
            case 0: {
                const uint8_t pick = in.Take<uint8_t>();
                MenuEvent event;
                event.action = k_names[in.Take<uint8_t>() % (sizeof(k_names) / sizeof(k_names[0]))];
                // The top bit selects free text from the input; otherwise the byte indexes the
                // table of 12 values, so 17 gives entry 5, the text "7".
                event.argument = (pick & 0x80) ? in.Text(12) : k_values[pick % (sizeof(k_values) / sizeof(k_values[0]))];
                event.checked = in.Take<uint8_t>() & 1;
                event.value = in.Take<float>();
                event.inProgress = in.Take<uint8_t>() & 1;
                // The remainder keeps the sign in C++, so this is -1, 0 or 1: a byte of -3 gives
                // -1.
                event.pointer = in.Take<int8_t>() % 2;
                if (ToolMenuHandler* menu = tool.GetMenuHandler()) menu->EventReceiver_OnEvent(event);
                break;
            }
            case 1: {
                const int button = in.Take<uint8_t>() % 5;
                const int state = in.Take<uint8_t>() % 4;
                // The hand takes the new state before the event goes out, so a component that asks
                // the hand during the call finds the state that belongs to the event. States 2 and
                // 3 are sent as a press, 0 and 1 as a release.
                hand->Set(button, state);
                tool.DispatchInput([&](ToolComponent& c) {
                    return state >= 2 ? c.OnButtonPress(hand, nullptr, button) : c.OnButtonUnpress(hand, nullptr, button);
                });
                break;
            }
            case 2:
                hand->Pad({in.Take<float>(), in.Take<float>()});
                // Braced lists are evaluated from left to right, so the same input bytes always
                // land in the same coordinates.
                hand->SetPosition({in.Take<float>(), in.Take<float>(), in.Take<float>()});
                break;
            case 3:
                // These calls go straight to the review or selector logic, whichever tool the step
                // byte picked. Values 0 to 6 have their own case and 7 sets the laser mode.
                switch (in.Take<uint8_t>() % 8) {
                    // Sends grade 1 or 2 only; 0 is also within the range checked below.
                    case 0: review->Grade(1 + in.Take<uint8_t>() % 2); break;
                    case 1: review->Skip(); break;
                    case 2: review->Undo(); break;
                    case 3: {
                        // The reason is not looked at: refusing to create a mask is an allowed
                        // result.
                        std::string why;
                        selector->CreateMask(why);
                        break;
                    }
                    case 4: selector->HideSelection(); break;
                    case 5: selector->ClearSelection(); break;
                    case 6: selector->ResetMeshes(); break;
                    default: review->SetLaserMode(in.Take<uint8_t>() & 1); break;
                }
                break;
            // Advances the mesh set itself rather than a tool, with a frame time taken straight
            // from the input.
            case 4: set->Update(nullptr, glm::vec3(0.0f), in.Take<float>()); break;
            default: tool.Update(in.Take<float>()); break;
        }
        // Written as a negated range test so that NaN fails as well: every ordered comparison with
        // NaN is false, and testing for below 0 or above 1 would let it pass.
        for (const auto& [tag, opacity] : meshes->GetTagOpacities())
            if (!(opacity >= 0.0f && opacity <= 1.0f)) std::abort();
        if (!(meshes->GetSurfaceGlobalOpacity() >= 0.0f && meshes->GetSurfaceGlobalOpacity() <= 1.0f)) std::abort();
        for (const auto& mesh : set->GetMeshList()) {
            if (!(mesh->GetOpacity() >= 0.0f && mesh->GetOpacity() <= 1.0f)) std::abort();
            if (mesh->GetReviewGrade() < 0 || mesh->GetReviewGrade() > 2) std::abort();
            // Without a review point manager the marker check is skipped, while the opacity and
            // grade checks still apply.
            if (const MeshReviewPointManager* points = project.GetMeshReviewPointManager())
                for (const auto& marker : points->GetPoints(mesh))
                    if (!Finite(marker.position) || !Finite(marker.direction)) std::abort();
        }
    }
    return 0;
}
