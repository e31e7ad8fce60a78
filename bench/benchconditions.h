#pragma once
// What a benchmark's figures need beside them to be measured again on another machine: the
// load the machine carried (/proc/loadavg) and its cores, how many runs each figure sums up,
// where the in-run reference does other work than ours, what differs, and on a virtual
// machine how much of its processors' time the host took (steal, from /proc/stat).
#include <sched.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace BenchConditions {

struct Load {
    double one = -1.0, five = -1.0, fifteen = -1.0;
};

// The 1, 5 and 15 minute load averages; negative where /proc/loadavg cannot be read.
inline Load ReadLoad() {
    Load load;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf %lf %lf", &load.one, &load.five, &load.fifteen) != 3) load = Load();
        std::fclose(file);
    }
    return load;
}

// "load 1.20 0.90 0.70 (1, 5, 15 min) on 8 cores"
inline std::string LoadText() {
    const Load load = ReadLoad();
    char text[128];
    if (load.one < 0)
        std::snprintf(text, sizeof(text), "load unknown on %u cores", std::thread::hardware_concurrency());
    else
        std::snprintf(text, sizeof(text), "load %.2f %.2f %.2f (1, 5, 15 min) on %u cores", load.one, load.five,
                      load.fifteen, std::thread::hardware_concurrency());
    return text;
}

// The processors' time so far, summed over the processors this process may run on: all of it
// and the share the hypervisor gave to others while they had work (steal), in clock ticks.
struct ProcessorTime {
    unsigned long long total = 0, steal = 0;
    bool known = false;
};

inline ProcessorTime ReadProcessorTime() {
    ProcessorTime time;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return time;
    FILE* file = std::fopen("/proc/stat", "r");
    if (!file) return time;
    char line[512];
    while (std::fgets(line, sizeof(line), file)) {
        // Only the per-processor lines ("cpu3 ..."), not the machine's sum ("cpu ...").
        unsigned cpu = 0;
        unsigned long long t[8] = {};
        if (std::strncmp(line, "cpu", 3) != 0 || line[3] < '0' || line[3] > '9') continue;
        if (std::sscanf(line + 3, "%u %llu %llu %llu %llu %llu %llu %llu %llu", &cpu, &t[0], &t[1], &t[2], &t[3],
                        &t[4], &t[5], &t[6], &t[7]) != 9 ||
            cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed))
            continue;
        for (const unsigned long long ticks : t) time.total += ticks;
        time.steal += t[7];
        time.known = true;
    }
    std::fclose(file);
    return time;
}

// "the host took 12.3 % of these processors' time (steal)" between two readings; empty
// when either is unknown or no time passed.
inline std::string StealText(const ProcessorTime& before, const ProcessorTime& after) {
    if (!before.known || !after.known || after.total <= before.total) return {};
    char text[96];
    std::snprintf(text, sizeof(text), "the host took %.1f %% of these processors' time (steal)",
                  100.0 * double(after.steal - before.steal) / double(after.total - before.total));
    return text;
}

// One line beside the figures: the machine's load now and what each figure sums up, as
// "each figure: 5 runs, median taken" (`count` and `what`).
inline void Print(int count, const std::string& what) {
    std::printf("conditions: %s; each figure: %d %s\n", LoadText().c_str(), count, what.c_str());
    std::fflush(stdout);
}

// One line beside figures that each say how many runs they sum up: the machine's load now.
inline void PrintLoad() {
    std::printf("conditions: %s; runs as each figure states\n", LoadText().c_str());
    std::fflush(stdout);
}

// Said where a reference does not do the same work as ours (another block size, a slower
// algorithm, less data), so that its ratio is not read as like for like.
inline void PrintReferenceDiffers(const std::string& how) {
    std::printf("reference does different work: %s\n", how.c_str());
    std::fflush(stdout);
}

}  // namespace BenchConditions
