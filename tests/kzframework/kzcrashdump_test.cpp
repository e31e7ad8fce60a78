/*
 * Makes child processes crash on purpose and checks what the crash handler leaves behind: a dump,
 * a scrambled log and a message on standard output. RunChild forks, runs the faulty code in the
 * child and hands back its wait status, which tells an exit by the post-mortem action from death
 * by a signal. ReadCrashFiles then loads the folder the child wrote to. Each child sets its path,
 * build number and action after the fork, so those settings stay out of the test process. The
 * tests of copying and of DumpLog need no fault and run without a child.
 */
#include "kzframework/kzcrashdump.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "debugprofiler/logbuffer.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzkeys.h"
#include "kzframework/kzscramble.h"
#include "support/testsupport.h"

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool k_forkTests = false;  // ThreadSanitizer reports a fork of a threaded process
#else
constexpr bool k_forkTests = true;
#endif

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs `body` in a child process with its standard output sent to `output`; returns the
// child's wait status, or -1 when it did not end within the deadline (it is then killed).
int RunChild(const std::function<void()>& body, const std::filesystem::path& output) {
    // Output still buffered here would be copied into the child by fork and could be written
    // twice.
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) dup2(fd, STDOUT_FILENO);
        body();
        // Reached only if the body returns. _exit skips the exit handlers copied from the test
        // process, and 99 differs from the codes 5 and 7 that the tests expect.
        _exit(99);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // WNOHANG makes the wait return at once, so the deadline is checked even while the child
        // hangs.
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGKILL);
    // Collects the killed child so that it does not stay behind as a zombie.
    waitpid(pid, &status, 0);
    return -1;
}

struct CrashFiles {
    // All file names in the folder, sorted, so that a count also reveals a leftover temporary
    // file.
    std::vector<std::string> names;
    std::string dump;
    std::string log;  // unscrambled
    std::string base;
};

CrashFiles ReadCrashFiles(const std::filesystem::path& folder) {
    CrashFiles files;
    if (!std::filesystem::is_directory(folder)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        files.names.push_back(name);
        if (entry.path().extension() == ".dmp") {
            files.dump = ReadAll(entry.path());
            files.base = entry.path().stem().string();
        }
        if (entry.path().extension() == ".txt") {
            files.log = ReadAll(entry.path());
            // The same call with the same key turns the scrambled bytes back into text, in place.
            KZ::Scramble(files.log.data(), files.log.size(), KZ::Keys::Get(KZ::Keys::Id::Log).c_str());
        }
    }
    // Directory order is not defined; after sorting, ".dmp" comes before ".txt" for the same base
    // name.
    std::sort(files.names.begin(), files.names.end());
    return files;
}

// The end of the pattern is the build number and revision that the tests pass to SetBuildNumber.
const std::regex k_baseName(R"(\d{4}-\d{2}-\d{2}-\(\d{2}-\d{2}\)-1234-r9)");

}  // namespace

TEST(CrashDumpTest, BaseNameFollowsThePattern) {
    EXPECT_EQ(CrashDump::FormatBaseName("F", 2022, 2, 1, 9, 5, "1234", "r9"), "F/2022-02-01-(09-05)-1234-r9");
    EXPECT_EQ(CrashDump::FormatBaseName("F", 2021, 3, 4, 5, 6, "1234", "r9"), "F/2021-03-04-(05-06)-1234-r9");
    // Names past the buffer are cut, never overrun.
    EXPECT_EQ(CrashDump::FormatBaseName(std::string(600, 'a'), 2022, 2, 1, 9, 5, "1", "2").size(), 519u);
}

TEST(CrashDumpTest, CopiesShareTheInstallationAndTheLastRestoresTheHandlers) {
    struct sigaction before {};
    // With a null new action, sigaction only reads the current handler.
    sigaction(SIGSEGV, nullptr, &before);
    const std::terminate_handler terminateBefore = std::get_terminate();
    {
        CrashDump first;
        struct sigaction during {};
        sigaction(SIGSEGV, nullptr, &during);
        EXPECT_NE(during.sa_sigaction, before.sa_sigaction);
        {
            CrashDump copy = first;
            // The move leaves first without a share in the installation, so when this block ends
            // the handlers are restored although first is still in scope.
            CrashDump moved = std::move(first);
        }
        // Every copy is gone except none: the installation went with the last one.
        struct sigaction after {};
        sigaction(SIGSEGV, nullptr, &after);
        EXPECT_EQ(after.sa_handler, before.sa_handler);
        EXPECT_EQ(std::get_terminate(), terminateBefore);
    }
    CrashDump a;
    {
        // a still holds its share, so the end of b must leave the handlers installed.
        CrashDump b = a;
    }
    struct sigaction still {};
    sigaction(SIGSEGV, nullptr, &still);
    EXPECT_NE(still.sa_handler, before.sa_handler);
}

TEST(CrashDumpTest, DumpLogWritesTheScrambledLog) {
    // The sink has to be in place before Print for the marker to reach the LogBuffer that DumpLog
    // writes out.
    InstallLogBufferSink();
    QvTest::ScratchDir dir;
    CrashDump::SetPathForSavingCrashDumps(dir.Path().string());
    CrashDump::SetBuildNumber("1234", "r9");
    Print(LogInfo, "dump-log-marker");
    ASSERT_TRUE(CrashDump::DumpLog());
    const CrashFiles files = ReadCrashFiles(dir.Path());
    ASSERT_EQ(files.names.size(), 1u);
    EXPECT_TRUE(std::regex_match(std::filesystem::path(files.names[0]).stem().string(), k_baseName)) << files.names[0];
    EXPECT_NE(files.log.find("dump-log-marker"), std::string::npos);
    // Compares the whole text, not just the marker, so nothing may be logged between the dump and
    // this line.
    EXPECT_EQ(files.log, LogBuffer::Instance().GetText());
}

TEST(CrashDumpTest, AFaultInAChildLeavesBothFilesAndRunsThePostMortem) {
    InstallLogBufferSink();
    if (!k_forkTests) GTEST_SKIP() << "fork is not checked under ThreadSanitizer";
    QvTest::ScratchDir dir;
    const std::filesystem::path folder = dir / "CrashDumps";
    const int status = RunChild(
        [&] {
            CrashDump dump;
            CrashDump::SetPathForSavingCrashDumps(folder.string());
            CrashDump::SetBuildNumber("1234", "r9");
            // Exit code 7 proves that the action ran; _exit ends the child right there, before the
            // handler can go on to end it by a signal.
            CrashDump::AddPostMortem([] { _exit(7); });
            Print(LogInfo, "before-the-fault-marker");
            // volatile keeps the compiler from removing the write.
            volatile int* nowhere = nullptr;
            *nowhere = 1;
        },
        dir / "stdout.txt");
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 7);
    const CrashFiles files = ReadCrashFiles(folder);
    ASSERT_EQ(files.names.size(), 2u);
    ASSERT_TRUE(std::regex_match(files.base, k_baseName)) << files.base;
    EXPECT_EQ(files.names[0], files.base + ".dmp");
    EXPECT_EQ(files.names[1], files.base + ".txt");
    EXPECT_NE(files.dump.find("signal: 11 (SIGSEGV)"), std::string::npos) << files.dump;
    EXPECT_NE(files.dump.find("address: 0x0000000000000000"), std::string::npos);
    EXPECT_NE(files.dump.find("build: 1234\nrevision: r9"), std::string::npos);
    EXPECT_NE(files.dump.find("stack:\n"), std::string::npos);
    EXPECT_NE(files.log.find("before-the-fault-marker"), std::string::npos);
    const std::string message = ReadAll(dir / "stdout.txt");
    EXPECT_NE(message.find("Qvistor encountered an error and is about to close."), std::string::npos);
    EXPECT_NE(message.find((folder / files.base).string() + "\n\nPlease send us that file"), std::string::npos);
}

TEST(CrashDumpTest, TerminateWritesARecordWithoutSignalInformation) {
    if (!k_forkTests) GTEST_SKIP() << "fork is not checked under ThreadSanitizer";
    QvTest::ScratchDir dir;
    const std::filesystem::path folder = dir / "CrashDumps";
    // No post-mortem action: the process still ends, by SIGABRT.
    const int status = RunChild(
        [&] {
            CrashDump dump;
            CrashDump::SetPathForSavingCrashDumps(folder.string());
            CrashDump::SetBuildNumber("1234", "r9");
            // A null action is allowed: the handler writes its files and the process then aborts.
            CrashDump::AddPostMortem(nullptr);
            std::terminate();
        },
        dir / "stdout.txt");
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    const CrashFiles files = ReadCrashFiles(folder);
    ASSERT_EQ(files.names.size(), 2u);
    EXPECT_NE(files.dump.find("signal: none (terminate)"), std::string::npos) << files.dump;
    EXPECT_NE(ReadAll(dir / "stdout.txt").find("Something went wrong..."), std::string::npos);
}

TEST(CrashDumpTest, APostMortemThatHangsOrReturnsDoesNotKeepTheProcessAlive) {
    if (!k_forkTests) GTEST_SKIP() << "fork is not checked under ThreadSanitizer";
    QvTest::ScratchDir dir;
    const struct {
        const char* name;
        std::function<void()> action;
        // Signal that ends the child: SIGALRM when the timeout cuts off a hang, the original
        // SIGSEGV when the action returns, SIGBUS when the action itself faults.
        int endingSignal;
    } cases[] = {
        {"hangs", [] { for (;;) pause(); }, SIGALRM},
        {"returns", [] {}, SIGSEGV},
        // A second fault inside the action takes the default course at once.
        {"faults again", [] { raise(SIGBUS); }, SIGBUS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so the count of two files cannot include those of the previous
        // one.
        const std::filesystem::path folder = dir / c.name;
        const auto start = std::chrono::steady_clock::now();
        const int status = RunChild(
            [&] {
                CrashDump dump;
                CrashDump::SetPathForSavingCrashDumps(folder.string());
                CrashDump::SetBuildNumber("1234", "r9");
                // Short enough for the hanging case to finish well inside the ten seconds allowed
                // below.
                CrashDump::SetPostMortemTimeout(1);
                CrashDump::AddPostMortem(c.action);
                raise(SIGSEGV);
            },
            dir / "stdout.txt");
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.endingSignal);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        // Both files are whole: no temporary name is left behind.
        const CrashFiles files = ReadCrashFiles(folder);
        ASSERT_EQ(files.names.size(), 2u);
        EXPECT_NE(files.dump.find("maps:\n"), std::string::npos);
    }
}

TEST(CrashDumpTest, AFolderThatCannotBeCreatedSkipsTheFilesButNotTheAction) {
    if (!k_forkTests) GTEST_SKIP() << "fork is not checked under ThreadSanitizer";
    QvTest::ScratchDir dir;
    // Only one level is created: a missing parent means no folder.
    const std::filesystem::path folder = dir / "missing" / "CrashDumps";
    const int status = RunChild(
        [&] {
            CrashDump dump;
            CrashDump::SetPathForSavingCrashDumps(folder.string());
            CrashDump::SetBuildNumber("1234", "r9");
            // Code 5 shows that the action runs even though no file could be written.
            CrashDump::AddPostMortem([] { _exit(5); });
            raise(SIGFPE);
        },
        dir / "stdout.txt");
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 5);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    EXPECT_NE(ReadAll(dir / "stdout.txt").find("Thanks!"), std::string::npos);
}
