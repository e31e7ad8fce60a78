// The mesh corrector headless, on a mesh set with its own manager: the laser's pick, the cut
// by the disc at the hand (the part names, which side is which, a miss), accept and discard,
// the merge's order and names, names that stored meshes already have, the radial switches out
// of a result, a project switch while the work runs, and the dial that sizes the disc.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "toolchain/components/toolhand.h"
#include "meshes/meshset/meshgenerators.h"
#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshsession.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoollogic.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoolmenuhandler.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoolregistration.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoolscene.h"
#include "toolchain/radialmenucomponent.h"

namespace {

using Mode = MeshCorrectorMode;
using R = RadialMenuComponent;

const char* const k_list = R"(<tools>
  <tool name="MeshCorrectorTool" radial="true"><component class="MeshCorrectorToolLogic"/>
    <component class="MeshCorrectorToolMenuHandler"/><component class="MeshCorrectorToolScene"/>
    <component class="DefaultToolDevices"/></tool>
</tools>)";

// One project's meshes: a set whose session names the manager.
struct Project : EmptyMeshSession {
    MeshManager manager;
    std::shared_ptr<MeshSet> set = std::make_shared<MeshSet>(false, this);
    MeshManager* GetMeshManager() override { return &manager; }
    std::shared_ptr<MeshSet> GetMeshSet() override { return set; }
    MeshCorrectorTarget Target() { return {set, &manager}; }

    // A stored (not new) mesh with its pick structure.
    std::shared_ptr<SurfaceMesh> Add(const std::string& name, const MeshGen::Shape& shape, const glm::vec3& at) {
        MeshGen::Shape moved = shape;
        for (glm::vec3& p : moved.positions) p += at;
        auto mesh = MeshGen::ToMesh(moved, name, 4, false);
        mesh->BuildPickStructure(false);
        mesh->SetNew(false);
        set->AddMesh(mesh);
        return mesh;
    }
    // Runs the workers' results through the frame thread until nothing is pending.
    void Settle() {
        for (int i = 0; i < 200 && (manager.IsBusy() || i < 2); ++i) {
            manager.WaitForTasks();
            manager.Update();
        }
    }
    std::vector<std::string> Names() const { return set->GetMeshNames(); }
};

class MeshCorrectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        services = std::make_shared<MeshCorrectorToolServices>();
        services->current = [this] { return current ? current->Target() : MeshCorrectorTarget(); };
        services->previous = [this] { return previous ? previous->Target() : MeshCorrectorTarget(); };
        ASSERT_TRUE(rig.Load(k_list, "MeshCorrectorTool",
                             [&](ComponentRegistry& r) { RegisterMeshCorrectorTool(r, services); }));
        rig.tool->SetRadialMenu(std::make_unique<RadialMenuComponent>(RadialMenuServices{}, true));
        logic = rig.tool->GetComponent<MeshCorrectorToolLogic>();
        ASSERT_NE(logic, nullptr);
        a = first.Add("a.obj", MeshGen::Icosphere(2), glm::vec3(0.0f));
    }

    // The laser from 2 m away at the point; one update picks what it hits.
    void PointAt(const glm::vec3& point) {
        // With no world transform the pointer runs along -z of the tilted frame.
        rig.hand->TipAt(point + glm::vec3(0.0f, 0.5f, 0.8660254f) * 2.0f);
        logic->Update(0.016f);
    }
    // The disc's centre at the point; the hand is upright, so the disc faces (0, cos30, -1/2).
    void HoldDiscAt(const glm::vec3& point) { rig.hand->TipAt(point); }
    void Trigger() { rig.Release(KZ::VR::ButtonTrigger); }
    void Split(const glm::vec3& at) {
        PointAt(glm::vec3(0.0f));
        Trigger();
        HoldDiscAt(at);
        Trigger();
        current->Settle();
    }

    std::shared_ptr<MeshCorrectorToolServices> services;
    QvTest::ToolHarness rig;
    Project first, second;
    Project* current = &first;
    Project* previous = nullptr;
    MeshCorrectorToolLogic* logic = nullptr;
    std::shared_ptr<SurfaceMesh> a;
};

TEST_F(MeshCorrectorTest, ACutShowsTwoPartsThatAcceptKeepsAndDiscardTakesBack) {
    PointAt(glm::vec3(0.0f));
    EXPECT_EQ(logic->GetHoverMesh(), a);
    Trigger();
    EXPECT_EQ(logic->GetMode(), Mode::SplitCut);
    HoldDiscAt(glm::vec3(0.0f, 0.3f, 0.0f));
    Trigger();
    EXPECT_EQ(logic->GetMode(), Mode::Processing);
    EXPECT_EQ(first.Names(), std::vector<std::string>{"a.obj"}) << "the set changes only on the frame thread's turn";
    first.Settle();
    ASSERT_EQ(logic->GetMode(), Mode::SplitReview);
    ASSERT_EQ(first.Names(), (std::vector<std::string>{"a.obj", "a_p.obj", "a_n.obj"}));
    EXPECT_FALSE(a->IsVisible());
    // The positive part lies where the up axis points: above the tilted disc.
    const glm::vec3 up(0.0f, 0.8660254f, -0.5f);
    const auto positive = first.set->FindMesh("a_p.obj"), negative = first.set->FindMesh("a_n.obj");
    EXPECT_GT(glm::dot(positive->GetBoxMax() - glm::vec3(0, 0.3f, 0), up), 0.0f);
    for (const glm::vec3& p : positive->GetPositions()) EXPECT_GT(glm::dot(p - glm::vec3(0, 0.3f, 0), up), -1e-5f);
    for (const glm::vec3& p : negative->GetPositions()) EXPECT_LT(glm::dot(p - glm::vec3(0, 0.3f, 0), up), 1e-5f);
    EXPECT_TRUE(positive->IsNew() && negative->IsNew());
    EXPECT_EQ(first.set->GetNewMeshCount(), 2u);

    logic->Discard();
    EXPECT_EQ(logic->GetMode(), Mode::SplitPick);
    EXPECT_EQ(first.Names(), std::vector<std::string>{"a.obj"});
    EXPECT_TRUE(a->IsVisible());
    EXPECT_FALSE(a->IsHighlighted());

    Split(glm::vec3(0.0f, 0.3f, 0.0f));
    ASSERT_EQ(logic->GetMode(), Mode::SplitReview);
    logic->Accept();
    EXPECT_EQ(logic->GetMode(), Mode::Processing);
    first.Settle();
    EXPECT_EQ(logic->GetMode(), Mode::SplitPick);
    EXPECT_EQ(first.Names(), (std::vector<std::string>{"a_p.obj", "a_n.obj"}));
    EXPECT_EQ(first.set->GetNewMeshCount(), 0u) << "kept parts must not go with a later discard";
    EXPECT_TRUE(logic->GetSelection().empty());
    // Four meshes made since the start: colours 0 to 3; a new project starts again at 0.
    EXPECT_EQ(logic->GetNewMeshCounter(), 4);
    logic->Reset();
    EXPECT_EQ(logic->GetNewMeshCounter(), 0);
}

TEST_F(MeshCorrectorTest, ADiscBesideTheMeshCutsNothingAndWaitsForAnotherPlane) {
    Split(glm::vec3(0.0f, 5.0f, 0.0f));
    EXPECT_EQ(logic->GetMode(), Mode::SplitCut);
    EXPECT_EQ(first.Names(), std::vector<std::string>{"a.obj"});
    EXPECT_TRUE(a->IsVisible());
    EXPECT_FALSE(first.manager.IsBusy());
    // The next release tries again with the disc where it is now.
    HoldDiscAt(glm::vec3(0.0f));
    Trigger();
    first.Settle();
    EXPECT_EQ(logic->GetMode(), Mode::SplitReview);
}

TEST_F(MeshCorrectorTest, NewNamesNeverTakeAMeshesName) {
    // A mesh of the set already has the positive part's name, and one without extension.
    first.Add("a_p.obj", MeshGen::Cube(), glm::vec3(10.0f));
    first.Add("cell", MeshGen::Cube(), glm::vec3(20.0f));
    Split(glm::vec3(0.0f));
    ASSERT_EQ(logic->GetMode(), Mode::SplitReview);
    EXPECT_EQ(first.Names(), (std::vector<std::string>{"a.obj", "a_p.obj", "cell", "a_p2.obj", "a_n.obj"}));
    logic->Accept();
    first.Settle();
    // The stored a_p.obj is still there, untouched.
    EXPECT_EQ(first.set->FindMesh("a_p.obj")->GetIndexCount(), 36);
    EXPECT_EQ(MeshCorrectorToolLogic::TaggedName("cell", "_p"), "cell_p");
    EXPECT_EQ(MeshCorrectorToolLogic::TaggedName("a.obj", "_m"), "a_m.obj");
}

TEST_F(MeshCorrectorTest, MergeTakesTheLargerMeshFirstAndNamesTheResultAfterTheFirstPick) {
    const auto small = first.Add("b.obj", MeshGen::Icosphere(1), glm::vec3(5, 0, 0));  // 240 indices
    const auto large = first.Add("c.obj", MeshGen::Icosphere(2), glm::vec3(10, 0, 0));  // 960 indices
    logic->SetMergeMode();
    EXPECT_EQ(logic->GetMode(), Mode::MergePickFirst);
    PointAt(glm::vec3(5, 0, 0));
    Trigger();
    PointAt(glm::vec3(5, 0, 0));
    Trigger();  // the same mesh again: nothing
    EXPECT_EQ(logic->GetMode(), Mode::MergePickSecond);
    PointAt(glm::vec3(10, 0, 0));
    Trigger();
    first.Settle();
    ASSERT_EQ(logic->GetMode(), Mode::MergeReview);
    const auto merged = first.set->FindMesh("b_m.obj");
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->GetIndexCount(), 1200);
    EXPECT_EQ(merged->GetPositions()[0], large->GetPositions()[0]) << "the larger mesh comes first";
    logic->Accept();
    first.Settle();
    EXPECT_EQ(logic->GetMode(), Mode::MergePickFirst);
    EXPECT_EQ(first.Names(), (std::vector<std::string>{"a.obj", "b_m.obj"}));
}

TEST_F(MeshCorrectorTest, DeleteRemovesThePickedMeshOnlyWhenAccepted) {
    logic->SetDeleteMode();
    PointAt(glm::vec3(0.0f));
    Trigger();
    EXPECT_EQ(logic->GetMode(), Mode::DeleteReview);
    logic->Update(0.016f);
    EXPECT_TRUE(a->IsHighlighted());
    logic->Discard();
    EXPECT_EQ(logic->GetMode(), Mode::DeletePick);
    EXPECT_EQ(first.Names(), std::vector<std::string>{"a.obj"});
    PointAt(glm::vec3(0.0f));
    Trigger();
    logic->Accept();
    first.Settle();
    EXPECT_EQ(logic->GetMode(), Mode::DeletePick);
    EXPECT_TRUE(first.Names().empty());
}

TEST_F(MeshCorrectorTest, RadialSwitchesLeaveAResultOnlyWhenNothingIsPending) {
    RadialMenuComponent& radial = *rig.tool->GetRadialMenu();
    // The radial menu shows the sectors of now when the pad opens it.
    rig.Press(KZ::VR::ButtonPad);
    EXPECT_EQ(radial.GetLabel(R::k_left), "Delete Mode");
    EXPECT_EQ(radial.GetLabel(R::k_right), "Merge Mode");
    EXPECT_EQ(radial.GetLabel(R::k_center), "Cancel");
    Split(glm::vec3(0.0f));
    ASSERT_EQ(logic->GetMode(), Mode::SplitReview);
    // While the manager works on something else, the switch does nothing at all.
    first.manager.AddPendingTasks(1);
    radial.Trigger(R::k_right, R::k_click);
    EXPECT_EQ(logic->GetMode(), Mode::SplitReview);
    EXPECT_EQ(radial.GetLabel(R::k_right), "Merge Mode");
    first.manager.AddPendingTasks(-1);
    radial.Trigger(R::k_right, R::k_click);
    EXPECT_EQ(logic->GetMode(), Mode::MergePickFirst);
    EXPECT_EQ(first.Names(), std::vector<std::string>{"a.obj"});
    EXPECT_TRUE(a->IsVisible());
    // The sectors offer the two other modes.
    EXPECT_EQ(radial.GetLabel(R::k_left), "Split Mode");
    EXPECT_EQ(radial.GetLabel(R::k_right), "Delete Mode");
    radial.Trigger(R::k_right, R::k_click);
    EXPECT_EQ(logic->GetMode(), Mode::DeletePick);
    EXPECT_EQ(radial.GetLabel(R::k_left), "Merge Mode");
    EXPECT_EQ(radial.GetLabel(R::k_right), "Split Mode");
}

TEST_F(MeshCorrectorTest, AProjectSwitchDuringTheCutDropsItsResultWithoutWaiting) {
    PointAt(glm::vec3(0.0f));
    Trigger();
    HoldDiscAt(glm::vec3(0.0f));
    Trigger();
    ASSERT_EQ(logic->GetMode(), Mode::Processing);
    // The wrist menu makes another project current while the cut runs.
    previous = &first;
    current = &second;
    logic->OnProjectSelectionChanged();
    EXPECT_EQ(logic->GetMode(), Mode::SplitPick);
    first.Settle();
    EXPECT_EQ(first.Names(), std::vector<std::string>{"a.obj"}) << "the dropped cut added its parts";
    EXPECT_TRUE(a->IsVisible());
    EXPECT_FALSE(first.manager.IsBusy()) << "the dropped cut kept its count";

    // A switch the tool hears of only at its next update does the same.
    current = &first;
    Split(glm::vec3(0.0f));
    ASSERT_EQ(logic->GetMode(), Mode::SplitReview);
    logic->Discard();
    PointAt(glm::vec3(0.0f));
    Trigger();
    HoldDiscAt(glm::vec3(0.0f));
    Trigger();
    current = &second;
    logic->Update(0.016f);
    EXPECT_EQ(logic->GetMode(), Mode::SplitPick);
    first.Settle();
    EXPECT_EQ(first.Names(), std::vector<std::string>{"a.obj"});
}

TEST_F(MeshCorrectorTest, ProjectsSwitchingBackAndForthWhileCutsRunLoseNothing) {
    // Large meshes, so that the cuts are still running when the project changes.
    first.set->RemoveMesh("a.obj");
    first.Add("big", MeshGen::Icosphere(5), glm::vec3(0.0f));
    second.Add("big", MeshGen::Icosphere(5), glm::vec3(0.0f));
    for (int round = 0; round < 12; ++round) {
        Project& here = round % 2 ? second : first;
        Project& there = round % 2 ? first : second;
        current = &here;
        previous = &there;
        logic->Update(0.016f);
        PointAt(glm::vec3(0.0f));
        Trigger();
        HoldDiscAt(glm::vec3(0.0f, 0.1f * float(round % 3), 0.0f));
        Trigger();
        // Every third round the cut is let finish, shown and accepted or discarded on the
        // next turn; the others are left running while the wrist menu switches.
        if (round % 3 == 2) {
            here.Settle();
            if (logic->GetMode() == Mode::SplitReview) round % 2 ? logic->Accept() : logic->Discard();
            here.Settle();
        } else {
            logic->OnProjectSelectionChanged();
        }
        there.manager.Update();
    }
    first.Settle();
    second.Settle();
    for (Project* project : {&first, &second}) {
        EXPECT_FALSE(project->manager.IsBusy());
        EXPECT_EQ(project->set->GetNewMeshCount(), 0u);
        for (const auto& mesh : project->set->GetMeshes()) EXPECT_TRUE(mesh->IsVisible()) << mesh->GetName();
    }
}

TEST_F(MeshCorrectorTest, WithoutAProjectTheToolDoesNothing) {
    current = nullptr;
    rig.hand->pulses.clear();
    EXPECT_FALSE(rig.tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonUnpress(rig.hand, nullptr, KZ::VR::ButtonTrigger); }));
    EXPECT_TRUE(rig.hand->pulses.empty());
    EXPECT_FALSE(logic->IsDisabled());
    current = &first;
    // Any other button gives the pulse and is not taken.
    EXPECT_FALSE(logic->OnButtonUnpress(rig.hand, nullptr, KZ::VR::ButtonGrip));
    EXPECT_EQ(rig.hand->pulses.size(), 1u);
    current = &second;
    EXPECT_TRUE(logic->IsDisabled()) << "a project without meshes";
}

TEST_F(MeshCorrectorTest, TheToolGoingWhileItsWorkRunsIsSafe) {
    // A tool of its own, gone before its cut's completion runs.
    auto tool = std::make_shared<Toolchain>(ToolDescription::Named("MeshCorrectorTool"), true, &rig.context);
    auto* own = tool->AddComponent<MeshCorrectorToolLogic>(services);
    tool->m_controller = rig.hand;
    rig.hand->TipAt(glm::vec3(0.0f, 0.5f, 0.8660254f) * 2.0f);
    own->Update(0.016f);
    own->OnButtonUnpress(rig.hand, nullptr, KZ::VR::ButtonTrigger);
    rig.hand->TipAt(glm::vec3(0.0f));
    own->OnButtonUnpress(rig.hand, nullptr, KZ::VR::ButtonTrigger);
    ASSERT_EQ(own->GetMode(), Mode::Processing);
    tool.reset();
    first.Settle();
    EXPECT_EQ(first.Names(), std::vector<std::string>{"a.obj"});
    EXPECT_FALSE(first.manager.IsBusy());
}

TEST_F(MeshCorrectorTest, TheDialSizesTheDiscAndWrapsButNeverTurnsWhilePressed) {
    auto* scene = dynamic_cast<MeshCorrectorToolScene*>(rig.tool->GetScene());
    ASSERT_NE(scene, nullptr);
    const float detent = 6.2831853f / 50.0f;
    scene->Update(0.016f);
    EXPECT_NEAR(scene->GetCutRadius(), 26 * 0.0008f, 1e-7f) << "detent 25 from the start value";
    // The finger rests 0.3 s before the dial follows it; a quick touch turns nothing.
    auto circle = [&](float turns, int frames, bool pressed) {
        rig.hand->SetButton(KZ::VR::ButtonPad, pressed ? 3 : 1);
        scene->OnButtonTouch(rig.hand, nullptr, KZ::VR::ButtonPad);
        rig.hand->SetPad({1.0f, 0.0f});
        for (int i = 0; i < 25; ++i) scene->Update(0.016f);  // 0.4 s still
        for (int i = 1; i <= frames; ++i) {
            const float angle = turns * 6.2831853f * float(i) / float(frames);
            rig.hand->SetPad({std::cos(angle), std::sin(angle)});
            scene->Update(0.016f);
        }
        scene->OnButtonUntouch(rig.hand, nullptr, KZ::VR::ButtonPad);
        rig.hand->SetButton(KZ::VR::ButtonPad, 0);
        for (int i = 0; i < 60; ++i) scene->Update(0.016f);
    };
    scene->OnButtonTouch(rig.hand, nullptr, KZ::VR::ButtonPad);
    rig.hand->SetPad({0.0f, 1.0f});
    for (int i = 0; i < 10; ++i) scene->Update(0.016f);
    rig.hand->SetPad({-1.0f, 0.0f});
    scene->Update(0.016f);
    scene->OnButtonUntouch(rig.hand, nullptr, KZ::VR::ButtonPad);
    EXPECT_NEAR(scene->GetCutRadius(), 26 * 0.0008f, 1e-7f) << "a touch of 0.16 s turned the dial";
    circle(10.0f * detent / 6.2831853f, 20, true);
    EXPECT_NEAR(scene->GetCutRadius(), 26 * 0.0008f, 1e-7f) << "a pressed pad turned the dial";
    // Counter-clockwise 24 detents: from the middle of detent 25 to the middle of 49...
    circle(24.0f * detent / 6.2831853f, 60, false);
    const float top = scene->GetCutRadius();
    EXPECT_NEAR(top, 50 * 0.0008f, 1e-6f) << scene->GetDial().step[1];
    // ...and one more wraps to detent 0.
    circle(1.0f * detent / 6.2831853f, 10, false);
    EXPECT_NEAR(scene->GetCutRadius(), 0.0008f, 1e-6f) << scene->GetDial().step[1];
}

}  // namespace
