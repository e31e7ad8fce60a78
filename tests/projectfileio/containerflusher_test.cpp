// The conversion's background syncs: they run once enough was written, and a sync the disk
// refuses makes the whole write fail instead of passing unnoticed. Stopping without waiting
// never blocks on the disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "projectfileio/containerflusher.h"
#include "support/testsupport.h"

namespace {

// With no thread to be had (the address space is used up), writing goes on: nothing is
// synced early, nothing is thrown at the writer, and stopping neither waits nor fails.
TEST(ContainerFlusherTest, WithoutAThreadNothingIsSyncedEarlyAndNothingBreaks) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "sanitizers map their own memory: the address space cannot be limited under them";
#endif
    QvTest::ScratchDir dir;
    const int fd = ::open((dir / "f").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    {
        ProjectIO::ContainerFlusher flusher(fd, 100);
        uint64_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        ASSERT_GT(pages, 0u);
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_AS, &old), 0);
        // A few MiB more than is mapped now: no thread stack fits.
        const rlimit tight{rlim_t(pages) * rlim_t(::sysconf(_SC_PAGE_SIZE)) + (rlim_t(2) << 20), old.rlim_max};
        if (::setrlimit(RLIMIT_AS, &tight) != 0) GTEST_SKIP() << "the address space cannot be limited here";
        bool threw = false;
        try {
            flusher.Written(1000);
        } catch (...) {
            threw = true;
        }
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &old), 0);
        EXPECT_FALSE(threw);
        flusher.Written(1000);  // still without a thread: later bytes change nothing
        EXPECT_TRUE(flusher.Stop(true));
    }
    ::close(fd);
}

TEST(ContainerFlusherTest, SyncsOnceEnoughWasWrittenAndReportsARefusedSync) {
    // A descriptor the kernel cannot sync (a pipe): a sync that ran is a failure to report.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    {
        ProjectIO::ContainerFlusher flusher(pipeEnds[1], 100);
        flusher.Written(99);  // below the threshold: nothing is synced yet
        EXPECT_TRUE(flusher.Stop(true));
        flusher.Written(1000);  // after stopping nothing starts again
        EXPECT_TRUE(flusher.Stop(true));
    }
    {
        ProjectIO::ContainerFlusher flusher(pipeEnds[1], 100);
        flusher.Written(60);
        flusher.Written(60);
        EXPECT_FALSE(flusher.Stop(true));
    }
    {
        ProjectIO::ContainerFlusher flusher(pipeEnds[1], 100);
        flusher.Written(500);
        flusher.Stop(false);  // the due sync may or may not have ended: no answer is promised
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
        EXPECT_TRUE(flusher.Stop(true));
    }
    ::close(fd);
}

}  // namespace
