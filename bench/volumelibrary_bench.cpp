// PutEntry on a volume library of 1,000 entries carrying 135 x 135 thumbnails (each a save of
// the whole index through .tmp/.bak and a reload), beside `python3 -m json.tool` reading and
// rewriting the same index file in the same run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "datalibraries/volumelibrary.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "benchconditions.h"

namespace {

constexpr int k_entries = 1000;
constexpr int k_runs = 5;

// Steady clock, so a change of the wall clock during a run cannot distort the figure.
double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Base64 text of the size a 135 x 135 PNG thumbnail of a volume takes (about 16 kB).
std::string Thumbnail(int seed) {
    static const char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text(16384, 'A');
    // The seed alone fixes the text, so every run of the benchmark fills the index with the same
    // thumbnails, each entry starting from its own state.
    uint32_t state = uint32_t(seed) * 2654435761u + 1;
    for (char& c : text) {
        state = state * 1664525u + 1013904223u;
        // The top 6 of 32 bits give 0 to 63, exactly the 64 letters. Seed 0 starts at state 1,
        // steps to 1015568748, and the shift gives 15, 'P'.
        c = k_alphabet[state >> 26];
    }
    return text;
}

}  // namespace

int main() {
    // Set before the library is constructed; a value already in the environment is kept.
    if (!std::getenv("QVISTOR_HOME")) setenv("QVISTOR_HOME", "/tmp/qvistor-volumelibrary-bench", 1);
    VolumeLibrary library;
    library.ReloadLibrary();
    for (int i = 0; i < k_entries; ++i) {
        VolumeLibrary::LibraryEntry entry;
        entry.name = "project" + std::to_string(i);
        entry.path = "/data/projects/" + entry.name + "/" + entry.name + ".qvg";
        entry.thumbnail = Thumbnail(i);
        entry.dataType = "16-Bit";
        library.PutEntry(entry, "hash" + std::to_string(i), false);
    }
    library.SaveLibrary();
    const std::string index = library.GetFilePath();

    // Larger than any real run, so the first measurement replaces it.
    double put = 1e9;
    for (int run = 0; run < k_runs; ++run) {
        // Each run changes a different existing entry, which needs k_runs <= k_entries. Fetching
        // and editing stay outside the timing.
        VolumeLibrary::LibraryEntry entry = library.GetEntry("project" + std::to_string(run));
        entry.notes = "run " + std::to_string(run);
        const auto start = std::chrono::steady_clock::now();
        // A failed put ends the benchmark, so it cannot count as a fast run.
        if (!library.PutEntry(entry)) return 1;
        put = std::min(put, Seconds(start));
    }
    double tool = 1e9;
    // The output goes to a sibling file because the shell would empty the index before Python read
    // it.
    const std::string command = "python3 -m json.tool '" + index + "' > '" + index + ".tool' 2>/dev/null";
    for (int run = 0; run < k_runs; ++run) {
        // This time includes starting the shell and the interpreter.
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            printf("python3 -m json.tool failed\n");
            return 1;
        }
        tool = std::min(tool, Seconds(start));
    }
    // With an error_code, a failed size query does not throw and the timings still print.
    std::error_code error;
    printf("index: %d entries, %.1f MB\n", k_entries, double(std::filesystem::file_size(index, error)) / 1e6);
    printf("PutEntry (save through .tmp/.bak and reload): %.1f ms (best of %d)\n", put * 1e3, k_runs);
    printf("python3 -m json.tool on the same file:        %.1f ms (best of %d)\n", tool * 1e3, k_runs);
    // Below 1 PutEntry is the faster: 50 ms against 200 ms prints 0.25.
    printf("ratio PutEntry / json.tool: %.2f\n", put / tool);
    BenchConditions::Print(k_runs, "runs, the fastest taken");
    return 0;
}
