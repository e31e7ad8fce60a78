// The region-of-interest manager's saving of edited mask blocks: one block at a time on the
// manager's tasks, completed on the frame thread, failures kept edited, and closing that
// writes everything without touching a file its owner let go.
#include "regions/roimanager/roimanager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "volume/octreedriver/masktestsupport.h"
#include "volume/octreedriver/maskblockholder.h"
#include "volume/octreedriver/maskoctree.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

using QvTest::MaskBlock;
using QvTest::SameMask;

const glm::ivec3 k_padded(8);
const MaskOctreeLayout k_layout{k_padded, 8, 1, 1};  // nodes 0 (root) to 8

// Runs the frame thread's share (the manager's completions) until `done` or 20 s pass.
bool PumpUntil(ROIManager& roi, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        roi.Update();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int Occurrences(const std::string& text, const std::string& needle) {
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

// Nodes painted with recognisable blocks and scheduled for saving.
void Edit(MaskOctree& file, RasterMaskBlocks& holder, const std::vector<int>& nodes, int seed = 0) {
    for (int node : nodes) {
        holder.Hold(node, MaskBlock(k_padded, node + seed));
        file.MarkMaskBlockUpdated(node);
    }
    file.SaveUpdatedMaskBlocks(holder);
}

void ExpectStored(const std::filesystem::path& path, const std::vector<int>& nodes, int seed = 0) {
    MaskOctree reopened(path, k_layout);
    EXPECT_EQ(reopened.OpenMaskOctree(), ProjectIO::MaskFileState::Complete);
    for (int node : nodes) EXPECT_TRUE(SameMask(reopened.GetMaskBlockFromFile(0, node), MaskBlock(k_padded, node + seed))) << node;
}

TEST(ROIManagerMaskBlocks, EditedBlocksAreWrittenOneAtATimeOnTasksAndCompletedOnTheFrameThread) {
    QvTest::ScratchDir dir;
    auto file = std::make_shared<MaskOctree>(dir / "p.qvk", k_layout);
    RasterMaskBlocks holder;
    Edit(*file, holder, {1, 2, 5, 8});
    QvTest::LogRecorder log;
    ROIManager roi;
    roi.SetMaskBlocks(file, &holder);

    // As the fixed-level streaming does, once per frame: the next block unless one is saving.
    std::vector<int> handed;
    ASSERT_TRUE(PumpUntil(roi, [&] {
        const int node = file->GetNextMaskBlockToSave(false);
        if (node >= 0) {
            roi.SaveMaskBlock(node, true);
            handed.push_back(node);
            EXPECT_EQ(file->GetNextMaskBlockToSave(false), -1);  // one at a time
        }
        return handed.size() == 4 && !file->IsSavingMaskBlock();
    }));
    EXPECT_EQ(handed, (std::vector<int>{1, 2, 5, 8}));
    EXPECT_EQ(Occurrences(log.Text(), "Mask raster saved."), 4);
    EXPECT_FALSE(roi.GetHasRunningTasks());  // block saves are not counted
    ExpectStored(dir / "p.qvk", {1, 2, 5, 8});
    EXPECT_TRUE(holder.HoldsBlock(5));  // saving keeps the block

    // At once: written on the calling thread, no completion (no report, flag untouched).
    holder.Hold(3, MaskBlock(k_padded, 3));
    roi.SaveMaskBlock(3, false);
    ExpectStored(dir / "p.qvk", {3});
    roi.Update();
    EXPECT_EQ(Occurrences(log.Text(), "Mask raster saved."), 4);
    EXPECT_FALSE(file->IsSavingMaskBlock());
}

TEST(ROIManagerMaskBlocks, AFailedWriteIsReportedAndTheBlockStaysEdited) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    QvTest::ScratchDir dir;
    auto disk = std::make_shared<QvTest::DiskLog>();
    auto file = std::make_shared<MaskOctree>(dir / "p.qvk", k_layout, QvTest::RecordingOpener(disk));
    RasterMaskBlocks holder;
    ROIManager roi;
    roi.SetMaskBlocks(file, &holder);
    Edit(*file, holder, {1});
    ASSERT_EQ(file->GetNextMaskBlockToSave(false), 1);
    roi.SaveMaskBlock(1, true);
    ASSERT_TRUE(PumpUntil(roi, [&] { return !file->IsSavingMaskBlock(); }));

    // The disk is full: block 2 needs a new record and cannot get one.
    disk->limit = std::filesystem::file_size(dir / "p.qvk");
    Edit(*file, holder, {2});
    QvTest::LogRecorder log;
    ASSERT_EQ(file->GetNextMaskBlockToSave(false), 2);
    roi.SaveMaskBlock(2, true);
    ASSERT_TRUE(PumpUntil(roi, [&] { return !file->IsSavingMaskBlock(); }));
    EXPECT_TRUE(log.Contains("Failed saving mask block 2"));
    EXPECT_FALSE(log.Contains("Mask raster saved."));
    EXPECT_EQ(file->GetUpdatedMaskIDs(), std::set<int>{2});
    EXPECT_EQ(file->GetBlockIDsForDownSample().count(2), 0u);  // its parent is not rebuilt from it
    EXPECT_TRUE(holder.HoldsBlock(2));

    // With room again the next scheduling saves it.
    disk->limit = UINT64_MAX;
    file->SaveUpdatedMaskBlocks(holder);
    ASSERT_EQ(file->GetNextMaskBlockToSave(false), 2);
    roi.SaveMaskBlock(2, true);
    ASSERT_TRUE(PumpUntil(roi, [&] { return !file->IsSavingMaskBlock(); }));
    EXPECT_TRUE(log.Contains("Mask raster saved."));
    ExpectStored(dir / "p.qvk", {1, 2});
}

// Closing with saves queued and running: the queued ones are written, not dropped, the
// running one lands before any newer copy, and the edited rest is written and carried up
// to the root.
TEST(ROIManagerMaskBlocks, ClosingWritesQueuedSavesAndEveryEditedBlock) {
    for (int round = 0; round < 10; ++round) {
        QvTest::ScratchDir dir;
        auto file = std::make_shared<MaskOctree>(dir / "p.qvk", k_layout);
        RasterMaskBlocks holder;
        Edit(*file, holder, {1, 2, 3, 4, 5, 6, 7, 8}, round);
        {
            ROIManager roi;
            roi.SetMaskBlocks(file, &holder);
            for (int i = 0; i < 4; ++i) roi.SaveMaskBlock(file->GetNextMaskBlockToSave(true), true);
            // Block 1 edited again after its save was handed out: the newer copy wins.
            holder.Hold(1, MaskBlock(k_padded, 1 + round + 50));
            file->MarkMaskBlockUpdated(1);
        }
        MaskOctree reopened(dir / "p.qvk", k_layout);
        EXPECT_TRUE(SameMask(reopened.GetMaskBlockFromFile(0, 1), MaskBlock(k_padded, 1 + round + 50)));
        for (int node = 2; node <= 8; ++node)
            EXPECT_TRUE(SameMask(reopened.GetMaskBlockFromFile(0, node), MaskBlock(k_padded, node + round))) << node;
        // The root: each child's octant, the largest of every 2 x 2 x 2 cell.
        Raster root = Raster::ConstructEmpty(Raster::R16, k_padded);
        for (int node = 1; node <= 8; ++node)
            DownSampleMaskOctant(root, reopened.GetMaskBlockFromFile(0, node), node - 1, 8);
        EXPECT_TRUE(SameMask(reopened.GetMaskBlockFromFile(0, 0), root));
        EXPECT_FALSE(file->IsSavingMaskBlock());
    }
}

// The owner of the mask file (a driver bound anew or destroyed) lets it go while a save is
// queued: the task keeps the file and the block still lands.
TEST(ROIManagerMaskBlocks, ASaveOutlivesTheFilesOwner) {
    for (int round = 0; round < 10; ++round) {
        QvTest::ScratchDir dir;
        QvTest::LogRecorder log;
        ROIManager roi;
        {
            auto file = std::make_shared<MaskOctree>(dir / "p.qvk", k_layout);
            RasterMaskBlocks holder;
            Edit(*file, holder, {6}, round);
            roi.SetMaskBlocks(file, &holder);
            roi.SaveMaskBlock(file->GetNextMaskBlockToSave(false), true);
            roi.SetMaskBlocks(nullptr, nullptr);
        }
        ASSERT_TRUE(PumpUntil(roi, [&] { return log.Contains("Mask raster saved."); }));
        ExpectStored(dir / "p.qvk", {6}, round);
    }
}

}  // namespace
