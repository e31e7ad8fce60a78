// The in-memory log: appends from 8 threads (lines per second, against the same lines appended
// to a plain string under one mutex), and the "Logs" window's filtered pass over 1M lines
// against `grep -F -c` over the same text in a file, in the same run.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "debugprofiler/logbuffer.h"
#include "debugprofiler/logfilter.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// AddLog takes a va_list, so this wrapper turns the benchmark's plain arguments into one.
void Add(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogBuffer::Instance().AddLog(format, args);
    va_end(args);
}

// Guards s_reference while the workers append. main clears the string without it, since
// LinesPerSecond has joined its threads by then.
std::mutex s_referenceMutex;
std::string s_reference;
void AddReference(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    // Formatted into the thread's own stack buffer before the lock is taken, so only the append
    // itself is serialised.
    const int length = vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(s_referenceMutex);
    s_reference.append(line, static_cast<size_t>(length));
}

// `append` is called from every worker at once, so it must do its own locking.
template <class Append>
double LinesPerSecond(int threads, int perThread, Append append) {
    // The clock starts before the threads do, so starting and joining them counts in the rate.
    const auto start = Clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([=] {
            // Multiples of 7 give the error line, starting with i = 0. `t` and `append` are
            // captured by value, so each worker keeps its own number while the outer loop moves
            // on.
            for (int i = 0; i < perThread; ++i)
                append(i % 7 ? "I: worker %d finished block %d of the conversion\n" : "E: worker %d lost block %d\n", t, i);
        });
    for (std::thread& w : workers) w.join();
    return threads * static_cast<double>(perThread) / Seconds(start);
}

}  // namespace

int main() {
    const int threads = 8, perThread = 250000;
    LogBuffer& log = LogBuffer::Instance();
    log.SetCapacity(size_t(1) << 30);
    log.Clear();
    double ours = 0, reference = 0;
    for (int round = 0; round < 3; ++round) {
        // Both sides start each round empty, so no round pays for an earlier one's lines.
        log.Clear();
        s_reference.clear();
        ours = std::max(ours, LinesPerSecond(threads, perThread, [](const char* f, int a, int b) { Add(f, a, b); }));
        reference = std::max(reference, LinesPerSecond(threads, perThread, [](const char* f, int a, int b) {
                                             AddReference(f, a, b);
                                         }));
    }
    // Rates are compared as reference over ours: 5 M against our 10 M lines/s prints 0.50, so
    // below 1 the log is faster.
    std::printf("AddLog from %d threads: %.2f M lines/s; plain string under a mutex: %.2f M lines/s; ratio %.2f\n",
                threads, ours / 1e6, reference / 1e6, reference / ours);

    // 1M lines, one in seven an error line, as the last round left them.
    log.Clear();
    // Appended from one thread, so the order is fixed; i = 0, 7, ... 999999 makes 142858 error
    // lines.
    for (int i = 0; i < 1000000; ++i)
        Add(i % 7 ? "I: worker %d finished block %d of the conversion\n" : "E: worker %d lost block %d\n", i % 8, i);
    const std::string text = log.GetText();
    const std::vector<int32_t> ends = log.GetLineEnds();
    // A writable array, because mkstemp replaces the X's in place with the name it created.
    char path[] = "/tmp/qv_logbench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 1;
    close(fd);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before grep opens it.
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));

    LogFilter filter;
    filter.Set("E:");
    std::vector<std::pair<uint32_t, uint32_t>> passing;
    double oursPass = 1e9, grepPass = 1e9;
    size_t shown = 0;
    for (int round = 0; round < 5; ++round) {
        auto start = Clock::now();
        filter.Filter(text.data(), text.size(), ends, passing);
        oursPass = std::min(oursPass, Seconds(start));
        shown = passing.size();
        const std::string command = std::string("grep -F -c -- 'E:' ") + path + " > /dev/null";
        start = Clock::now();
        // The time includes starting the shell and grep. grep exits with 0 only when a line
        // matched, so no match ends the run as a failure too.
        if (std::system(command.c_str()) != 0) return 1;
        grepPass = std::min(grepPass, Seconds(start));
    }
    std::remove(path);
    // Times this time, so ours over grep: again below 1 means ours is faster.
    std::printf("filter \"E:\" over %zu lines (%.1f MB): %zu shown in %.2f ms; grep -F -c: %.2f ms; ratio %.2f\n",
                ends.size(), text.size() / 1e6, shown, oursPass * 1e3, grepPass * 1e3, oursPass / grepPass);
    BenchConditions::Print(3, "rounds");
    return 0;
}
