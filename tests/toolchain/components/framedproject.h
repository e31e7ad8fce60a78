#pragma once
// A headless volume project that reports a time series of its own: the tools read the
// current frame and the frame count without a project store behind them.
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
    int m_frame = 0;
    int m_count = 10;
};

}  // namespace QvTest
