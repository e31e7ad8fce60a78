#pragma once
// Runs another program with an argument list (never through a shell), waits for it without
// polling and can end it from another thread.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace Platform {

struct ChildProcessResult {
    bool started = false;
    bool cancelled = false;
    // The exit status when the program ended by itself; -1 otherwise.
    int exitCode = -1;
    // The signal that ended it, 0 when none.
    int signal = 0;
    std::string error;
};

class ChildProcess {
public:
    ChildProcess();
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (looked up in PATH when it has no slash) with the arguments exactly as
    // given. Its output and errors go to `outputPath` (to /dev/null when empty). Then waits
    // until it ends or Cancel is called: a cancelled program is ended (SIGTERM, then SIGKILL
    // after a bounded grace period) and reaped.
    ChildProcessResult Run(const std::vector<std::string>& argv, const std::string& outputPath);
    // Any thread: ends the running program, or the next one at once.
    void Cancel();

private:
    int m_cancelFd = -1;
};

}  // namespace Platform
