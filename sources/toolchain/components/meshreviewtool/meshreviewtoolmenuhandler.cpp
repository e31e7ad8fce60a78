/*
 * Builds the tool's panel from its layout and routes the panel's events: the marker colour to the
 * scene component, laser mode to the logic component, the supervoxel colouring to the saved
 * settings and the start button to BeginReview. Events are found by name in one static table,
 * which LoadMenu also checks the layout against. The scene and the logic are looked up at each
 * use, and an action whose component is absent does nothing.
 */
#include "toolchain/components/meshreviewtool/meshreviewtoolmenuhandler.h"

#include <string>
#include <vector>

#include "configsettings/configsettings.h"
#include "meshes/meshset/meshreviewpointmanager.h"
#include "meshes/meshset/meshset.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguiloader.h"
#include "menustates/layoutactions.h"
#include "menustates/meshreviewmenustate.h"
#include "menustates/menustatemachine.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/meshreviewtool/meshreviewtoollogic.h"
#include "toolchain/components/meshreviewtool/meshreviewtoolscene.h"

// A null toolchain gives a default description and counts as not right-handed. Null services
// become a default MeshToolServices, so only its entries need testing.
MeshReviewToolMenuHandler::MeshReviewToolMenuHandler(Toolchain* toolchain,
                                                     std::shared_ptr<const MeshToolServices> services)
    : ToolComponent(toolchain),
      ToolMenuHandler(toolchain ? toolchain->GetDescription() : ToolDescription(), toolchain && toolchain->IsRightHand()),
      m_services(services ? std::move(services) : std::make_shared<MeshToolServices>()) {}

MeshReviewToolMenuHandler::~MeshReviewToolMenuHandler() = default;

MeshReviewToolLogic* MeshReviewToolMenuHandler::Logic() const {
    return m_toolchain ? m_toolchain->GetComponent<MeshReviewToolLogic>() : nullptr;
}

MeshReviewToolScene* MeshReviewToolMenuHandler::Scene() const {
    return m_toolchain ? dynamic_cast<MeshReviewToolScene*>(m_toolchain->GetScene()) : nullptr;
}

std::unique_ptr<KZ::GUIElement> MeshReviewToolMenuHandler::LoadMenu() {
    std::unique_ptr<KZ::GUIElement> root = KZ::GUILoader::GetInstance().LoadDOC("MeshReviewToolMenu.xml");
    // This pointer only observes the tree, which belongs to the caller once it is returned.
    // SetDisabled(true) clears it.
    m_root = root.get();
    CheckLayoutActions(m_root, "MeshReviewToolMenu.xml", Actions());
    if (!m_root) return root;
    if (auto* radio = m_root->Find<KZ::GUIRadioButton>("mesh_review_color_radio_button")) {
        std::vector<std::string> names;
        std::vector<glm::vec4> colours;
        // An option's position is the colour index that select_review_color sends back, so the
        // order matters: 0 to 6 are the colours, and the eraser, appended after them, becomes 7,
        // which is MeshReviewStroke::k_eraser.
        for (int i = 0; i < 7; ++i) {
            names.push_back(CountingPointManager::GetColorNameByID(i));
            const glm::ivec3 rgb = CountingPointManager::GetColorByID(i);
            // The channels are divided by 255 for the radio button, so 255 becomes 1.0 and 51
            // becomes 0.2.
            colours.emplace_back(rgb.r / 255.0f, rgb.g / 255.0f, rgb.b / 255.0f, 1.0f);
        }
        names.push_back("Eraser");
        colours.emplace_back(130.0f / 255.0f, 130.0f / 255.0f, 130.0f / 255.0f, 1.0f);
        const MeshReviewToolScene* scene = Scene();
        // The 4 by 2 grid holds exactly the eight options. The scene's present colour is
        // preselected, so reopening the panel keeps the choice.
        radio->SetOptionsWithColors(glm::ivec2(4, 2), scene ? scene->GetColorIndex() : 0, names, colours);
    }
    if (auto* box = m_root->Find<KZ::GUICheckBox>("color_all_supervoxels"))
        box->SetChecked(Settings().GetBoolVariable("colorMeshesByLabel"));
    return root;
}

void MeshReviewToolMenuHandler::SetDisabled(bool disabled) {
    ToolMenuHandler::SetDisabled(disabled);
    if (disabled) m_root = nullptr;
}

// The menu stack is cut down before the meshes are checked, so a refusal for missing or loading
// meshes still leaves it shortened. With six states two are popped; with three none are.
bool MeshReviewToolMenuHandler::BeginReview(std::string& why) {
    VoxelProject* project = m_services->currentProject ? m_services->currentProject() : nullptr;
    if (!project) {
        why = "no project is open";
        return false;
    }
    MenuStateMachine* menus = m_services->menus ? m_services->menus() : nullptr;
    // Down to the review list's depth, never below it: a shallower stack stays as it is.
    while (menus && menus->GetStateCount() > k_reviewDepth) menus->PopState();
    const std::shared_ptr<MeshSet> set = project->GetMeshSetPtr();
    MeshReviewPointManager* points = project->GetMeshReviewPointManager();
    if (!set || !points) {
        why = "the project has no meshes";
        return false;
    }
    if (!set->GetPendingMeshNames().empty()) {
        why = "meshes are still loading";
        return false;
    }
    // The markers are loaded and review mode is on before the review list is pushed, so the list
    // opens on a review that is ready. Without a menu machine the review still starts and the
    // result is true.
    points->Load(project->GetMeshManager());
    set->SetReviewMode(true);
    if (menus) menus->PushState<MeshReviewMenuState>();
    return true;
}

const MeshReviewToolMenuHandler::MenuTable& MeshReviewToolMenuHandler::Actions() {
    using H = MeshReviewToolMenuHandler;
    using E = MenuEvent;
    // Built once, on the first call. The entries capture nothing and get the handler as an
    // argument, so one table serves every instance.
    static const MenuTable s_table{
        {"begin_mesh_review", [](H& h, const E&) {
             std::string why;
             if (h.BeginReview(why)) return;
             Print(LogWarning, "Mesh review not started: %s", why.c_str());
             if (h.m_services->notify) h.m_services->notify("Mesh review not started: " + why);
         }},
        {"select_review_color", [](H& h, const E& e) {
             int32_t index = 0;
             // The radio sends its option's index; anything else leaves the colour alone.
             if (!ParseMenuArgument(e, index)) return;
             if (MeshReviewToolScene* scene = h.Scene()) scene->SetColorIndex(index);
         }},
        {"laser_mode", [](H& h, const E& e) {
             if (MeshReviewToolLogic* logic = h.Logic()) logic->SetLaserMode(e.checked);
         }},
        {"color_all_supervoxels", [](H& h, const E& e) {
             // Saved at once, under the same name LoadMenu reads to set the check box.
             h.Settings().SetBoolVariable("colorMeshesByLabel", e.checked);
             h.Settings().SaveConfig();
         }},
    };
    return s_table;
}

bool MeshReviewToolMenuHandler::KnowsAction(std::string_view name) { return Actions().Knows(name); }

// The base class sees every event first, even without a project; only the table's own actions are
// held back.
void MeshReviewToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    // Every action needs an open project.
    if (!m_services->currentProject || !m_services->currentProject()) return;
    Actions().Dispatch(*this, event);
}
