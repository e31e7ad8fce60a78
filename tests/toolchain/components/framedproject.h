#pragma once
// A headless volume project that reports a time series of its own: the tools read the
// current frame and the frame count without a project store behind them, and may proofread
// a skeleton of its own.
#include <memory>

#include "skeletons/swcmanager/swcmanager.h"
#include "projects/voxelproject/voxelproject.h"

namespace QvTest {

class FramedProject : public VoxelProject {
public:
    using VoxelProject::VoxelProject;
    bool GetTimeFrame(int& current, int& count) override {
        current = m_frame;
        count = m_count;
        return true;
    }
    // A skeleton manager that proofreads, over the records of `db`.
    SWCManager& UseProofreadingSkeleton(ProjectIO::DBAccessor& db) {
        m_swcManager = std::make_shared<SWCManager>(true);
        m_swcManager->InjectDB(db);
        return *m_swcManager;
    }
    int m_frame = 0;
    int m_count = 10;
};

}  // namespace QvTest
