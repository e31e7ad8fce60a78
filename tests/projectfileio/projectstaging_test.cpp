// A staging folder stays the command's own whenever its removal is cut short: a run killed
// while it clears an earlier run's folder leaves one the next run still clears, never one it
// must refuse as another program's.
#include "projectfileio/projectstaging.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;

TEST(ProjectStaging, AKillWhileRemovingLeavesAFolderTheNextRunClears) {
    QvTest::ScratchDir dir;
    const ProjectIO::StagingPlaces places(dir.Path(), "brain");
    int cutShort = 0;
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(ProjectIO::ClearEarlierStaging(places));
        ASSERT_TRUE(ProjectIO::MakeStaging(places));
        // An old project's many files, as a replaced project leaves them in the staging folder.
        for (int folder = 0; folder < 20; ++folder) {
            // Names that differ each round put the mark at another place of the folder's order.
            const fs::path part = places.staging / ("r" + std::to_string(round) + "part" + std::to_string(folder));
            fs::create_directories(part);
            for (int file = 0; file < 100; ++file) QvTest::WriteFileBytes(part / ("b" + std::to_string(file)), "x");
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ProjectIO::RemoveStaging(places);
            ::_exit(0);
        }
        // Killed at a different moment of the removal each round.
        std::this_thread::sleep_for(std::chrono::microseconds(1000 + 500 * round));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFSIGNALED(status) && fs::exists(places.staging)) ++cutShort;
    }
    RecordProperty("removalsCutShort", cutShort);
    EXPECT_GT(cutShort, 0) << "no kill landed within a removal";
    EXPECT_TRUE(ProjectIO::ClearEarlierStaging(places));
    EXPECT_FALSE(fs::exists(places.staging));
}

}  // namespace
