// The proofread tool on a chain 1-2-3-4 (node 1 the root, node 4 a leaf ready for review): the
// 1 cm reach, a click's visit and its record, the jump at a leaf, the pad's short click and
// its hold (an undo every 0.75 s); and the record writer's order and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "toolchain/components/framedproject.h"
#include "toolchain/components/toolrig.h"
#include "skeletons/swcmanager/skeletontestsupport.h"
#include "projects/voxelproject/sharingsession.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "toolchain/components/proofreadtool/proofreadrecordwriter.h"
#include "toolchain/components/proofreadtool/proofreadtoollogic.h"
#include "toolchain/components/proofreadtool/proofreadtoolregistration.h"
#include "toolchain/components/proofreadtool/proofreadtoolscene.h"

namespace {

TEST(ProofreadRecordWriter, WritesInOrderOffTheCallingThreadAndReportsFailures) {
    std::vector<std::string> written;
    std::atomic<bool> release{false};
    const std::thread::id caller = std::this_thread::get_id();
    bool offThread = true;
    ProofreadRecordWriter writer;
    // The first write waits: the caller goes on meanwhile.
    writer.Post("a", "1", [&](const std::string& text) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        offThread = offThread && std::this_thread::get_id() != caller;
        written.push_back(text);
        return true;
    });
    for (const char* text : {"2", "3", "4"})
        writer.Post("b", text, [&](const std::string& t) {
            written.push_back(t);
            return t != "3";
        });
    EXPECT_TRUE(writer.TakeFailures().empty());
    release = true;
    writer.Flush();
    EXPECT_TRUE(offThread);
    EXPECT_EQ(written, (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(writer.TakeFailures(), std::vector<std::string>{"b"});
    EXPECT_TRUE(writer.TakeFailures().empty());
}

const char* const k_list = R"(<tools>
  <tool name="ProofreadingTool"><component class="ProofreadToolLogic"/><component class="ProofreadToolScene"/>
    <component class="DefaultToolDevices"/></tool>
</tools>)";

class ProofreadToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_store.Opened());
        m_store.PutGraph({1, 2, 3, 4}, {{1, 2}, {2, 3}, {3, 4}});
        m_skeleton = &m_project->UseProofreadingSkeleton(m_store.Db());
        auto services = std::make_shared<ProjectToolServices>();
        services->project = [this] { return m_project.get(); };
        services->teleportToNextNode = [this](VoxelProject&) { ++m_teleports; };
        services->warn = [this](const std::string&, int) { ++m_warnings; };
        ASSERT_TRUE(m_rig.Build(k_list, "ProofreadingTool", [&](ComponentRegistry& r) { RegisterProofreadTool(r, services); }));
        m_logic = m_rig.tool->GetComponent<ProofreadToolLogic>();
        ASSERT_TRUE(m_logic);
        ASSERT_TRUE(dynamic_cast<ProofreadToolScene*>(m_rig.tool->GetScene()));
        m_logic->SetRecordWrite([this](const std::string& text) {
            m_records.push_back(text);
            return m_writable;
        });
    }
    void Hold(int button, float seconds) {
        m_rig.Press(button);
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.05f) m_rig.tool->Update(0.05f);
        m_rig.Release(button);
    }

    QvTest::ScratchHome m_home;
    QvTest::SkeletonDatabase m_store;
    QvTest::SharingSession m_session;
    std::unique_ptr<QvTest::FramedProject> m_project = std::make_unique<QvTest::FramedProject>(&m_session, false);
    SWCManager* m_skeleton = nullptr;
    QvTest::ToolRig m_rig;
    ProofreadToolLogic* m_logic = nullptr;
    std::vector<std::string> m_records;
    bool m_writable = true;
    int m_teleports = 0;
    int m_warnings = 0;
};

TEST_F(ProofreadToolTest, AClickOnAReadyNodeInReachVisitsItWritesTheRecordAndJumpsAtALeaf) {
    ASSERT_TRUE(m_skeleton->IsReady(4));
    // Node 4 has radius 1: its surface lies 2 cm from this tip, out of reach.
    m_rig.hand->TipAt(glm::vec3(4.0f, 1.02f, 0.0f));
    m_rig.tool->Update(0.016f);
    EXPECT_EQ(m_logic->GetHoveredNode(), -1);
    Hold(KZ::VR::ButtonTrigger, 0.1f);
    EXPECT_TRUE(m_skeleton->IsReady(4));
    // 0.5 cm: in reach.
    m_rig.hand->TipAt(glm::vec3(4.0f, 1.005f, 0.0f));
    m_rig.tool->Update(0.016f);
    EXPECT_EQ(m_logic->GetHoveredNode(), 4);
    // A trigger held longer than a second marks nothing.
    Hold(KZ::VR::ButtonTrigger, 1.2f);
    EXPECT_TRUE(m_skeleton->IsReady(4));
    EXPECT_EQ(m_teleports, 0);
    Hold(KZ::VR::ButtonTrigger, 0.1f);
    EXPECT_FALSE(m_skeleton->IsReady(4));
    EXPECT_EQ(m_teleports, 1);
    m_logic->GetRecordWriter().Flush();
    ASSERT_EQ(m_records.size(), 1u);
    EXPECT_NE(m_records[0].find("4"), std::string::npos);
}

TEST_F(ProofreadToolTest, HoldingThePadUndoesAVisitEveryThreeQuartersOfASecond) {
    m_skeleton->SetVisited(4);
    m_rig.hand->pulses.clear();
    Hold(KZ::VR::ButtonPad, 1.6f);
    // The first undo takes the visit back; the second finds only the root and pulses not.
    EXPECT_TRUE(m_skeleton->IsReady(4));
    EXPECT_EQ(std::count(m_rig.hand->pulses.begin(), m_rig.hand->pulses.end(), 2.0f), 1);
    EXPECT_EQ(m_teleports, 0) << "the release ending the undos does not jump";
    Hold(KZ::VR::ButtonPad, 0.2f);
    EXPECT_EQ(m_teleports, 1);
}

TEST_F(ProofreadToolTest, TheRecordOnDiskSurvivesReopeningAndAnUndoLandsAfterTheVisitStillQueued) {
    // The project's proofreading file in the scratch home; the first write waits until released,
    // as a slow disk would.
    m_project->SetProjectName("chain");
    std::atomic<bool> release{false};
    m_logic->SetRecordWrite([&](const std::string& text) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return SWCManager::WriteProofreadingText("chain", text);
    });
    auto reopened = [&] {
        m_logic->GetRecordWriter().Flush();
        auto skeleton = std::make_shared<SWCManager>(true);
        skeleton->InjectDB(m_store.Db());
        EXPECT_TRUE(skeleton->ReadJSON("chain"));
        return skeleton;
    };
    m_rig.hand->TipAt(glm::vec3(4.0f, 1.005f, 0.0f));
    m_rig.tool->Update(0.016f);
    Hold(KZ::VR::ButtonTrigger, 0.1f);
    // Undone while the visit's record still waits: the file ends without the visit.
    Hold(KZ::VR::ButtonPad, 0.8f);
    EXPECT_TRUE(m_skeleton->IsReady(4));
    release = true;
    EXPECT_TRUE(reopened()->IsReady(4)) << "the visit written after its undo";
    m_rig.tool->Update(0.016f);
    Hold(KZ::VR::ButtonTrigger, 0.1f);
    EXPECT_FALSE(reopened()->IsReady(4)) << "the visit was not kept";
}

TEST_F(ProofreadToolTest, ARecordThatCannotBeWrittenIsReportedAndNoFrameWaits) {
    m_writable = false;
    m_rig.hand->TipAt(glm::vec3(4.0f, 1.005f, 0.0f));
    m_rig.tool->Update(0.016f);
    Hold(KZ::VR::ButtonTrigger, 0.1f);
    m_logic->GetRecordWriter().Flush();
    m_rig.tool->Update(0.016f);
    EXPECT_EQ(m_warnings, 1);
    EXPECT_FALSE(m_skeleton->IsReady(4)) << "the visit itself stands";
}

}  // namespace
