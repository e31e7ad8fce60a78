#pragma once
// What a benchmark's figures need beside them to be measured again on another machine: the
// load the machine carried (/proc/loadavg) and its cores, how many runs each figure sums up,
// and, where the in-run reference does other work than ours, what differs.
#include <cstdio>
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
