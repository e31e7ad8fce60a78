// The conversion's background syncs: they run once enough was written, and a sync the disk
// refuses makes the whole write fail instead of passing unnoticed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "projectfileio/containerflusher.h"
#include "support/testsupport.h"

namespace {

TEST(ContainerFlusherTest, SyncsOnceEnoughWasWrittenAndReportsARefusedSync) {
    // A descriptor the kernel cannot sync (a pipe): a sync that ran is a failure to report.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    {
        ProjectIO::ContainerFlusher flusher(pipeEnds[1], 100);
        flusher.Written(99);  // below the threshold: nothing is synced yet
        EXPECT_TRUE(flusher.Stop());
        flusher.Written(1000);  // after stopping nothing starts again
        EXPECT_TRUE(flusher.Stop());
    }
    {
        ProjectIO::ContainerFlusher flusher(pipeEnds[1], 100);
        flusher.Written(60);
        flusher.Written(60);
        EXPECT_FALSE(flusher.Stop());
    }
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);

    QvTest::ScratchDir dir;
    const int fd = ::open((dir / "f").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    {
        ProjectIO::ContainerFlusher flusher(fd, 4);
        for (int i = 0; i < 50; ++i) {
            ASSERT_EQ(::write(fd, "abcd", 4), 4);
            flusher.Written(4);
        }
        EXPECT_TRUE(flusher.Stop());
    }
    ::close(fd);
}

}  // namespace
