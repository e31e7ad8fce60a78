// The multivariate CSV import: rows per second of MVD::Loader::IngestFromCSV (read, typed
// columns, the record written into the project database) on a generated table, against
// pandas' read_csv of the same file (python3-pandas, installed by scripts/bench-deps.sh) in
// the same run, and the time of loading the table back.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "regions/multivariatedata/mvdloader.h"
#include "kzframework/kzassert.h"
#include "projectfileio/dbaccessor.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;

// Four decimal columns and a text column of eight categories.
void WriteTable(const std::string& path, int rows) {
    // The stream closes on return, so main sees the full size of the file.
    std::ofstream out(path, std::ios::binary);
    out << "x,y,z,intensity,kind\n";
    // A fixed start value makes the table the same in every run, so times can be compared between
    // runs. The unsigned arithmetic below wraps by definition, which the generator relies on.
    unsigned state = 12345u;
    char line[160];
    for (int i = 0; i < rows; ++i) {
        state = state * 1664525u + 1013904223u;
        // Each field takes other bits of the state. For the first row the state is 87628868, which
        // writes "0.868,2300.04,193,4124.0000,kind3". The zero padding matters: without it the 4
        // hundredths in the second column would read as 4 tenths. The integer part of x is the row
        // number, so x never repeats.
        const int n = std::snprintf(line, sizeof(line), "%d.%03u,%u.%02u,%u,%.4f,kind%u\n", i, state % 1000u,
                                    (state >> 8) % 5000u, (state >> 4) % 100u, (state >> 12) % 400u,
                                    double(state % 100000u) / 7.0, (state >> 20) % 8u);
        out.write(line, n);
    }
}

// pandas' best time of `runs` reads; false when pandas is not there.
bool TimePandas(const std::filesystem::path& folder, const std::string& path, int runs, double& best, long& rows) {
    // Only read_csv is inside the timer, so the start of Python and the import of pandas are not
    // counted. The line printed, seconds and then row count, is what fscanf expects below.
    const std::string script =
        "import sys, time\n"
        "import pandas\n"
        "best = 1e30\n"
        "for _ in range(int(sys.argv[2])):\n"
        "    t = time.perf_counter()\n"
        "    frame = pandas.read_csv(sys.argv[1])\n"
        "    best = min(best, time.perf_counter() - t)\n"
        "print(best, len(frame))\n";
    const std::string scriptPath = (folder / "pandasread.py").string();
    std::ofstream(scriptPath) << script;
    const std::string command =
        "/usr/bin/python3 '" + scriptPath + "' '" + path + "' " + std::to_string(runs) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    // A missing pandas is noticed here, not at popen: the shell starts either way, but the output
    // is empty and two values cannot be read.
    const bool read = std::fscanf(pipe, "%lf %ld", &best, &rows) == 2;
    pclose(pipe);
    return read;
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    if (rows <= 0) {
        std::fprintf(stderr, "usage: mvdimport_bench [rows]\n");
        return 2;
    }
    LoggingFunc = nullptr;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mvdimport_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string csv = (folder / "table.csv").string();
    WriteTable(csv, rows);
    const double megabytes = double(std::filesystem::file_size(csv)) / 1e6;

    ProjectIO::DBAccessor db;
    // The database lies in the scratch folder, so removing that folder at the end takes the
    // imported records with it.
    db.SetPath((folder / "db").wstring());
    if (!db.Open({true, true}) || !db.AddDirectory("default")) {
        std::fprintf(stderr, "the scratch database did not open\n");
        return 1;
    }
    const int runs = 3;
    double importBest = 1e30, loadBest = 1e30;
    size_t loaded = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        // All runs import the same file into the same database, so every run after the first meets
        // the record of an earlier one.
        if (!MVD::Loader::IngestFromCSV(db, csv, true)) {
            std::fprintf(stderr, "the import failed\n");
            return 1;
        }
        importBest = std::min(importBest, std::chrono::duration<double>(Clock::now() - start).count());
        const auto loadStart = Clock::now();
        // The name asked for is the stem of table.csv; if the file is renamed, this has to follow.
        // The load has its own clock, so its time does not enter the import figure.
        const MVD::DataSet table = MVD::Loader::LoadFromDB(db, "table");
        loadBest = std::min(loadBest, std::chrono::duration<double>(Clock::now() - loadStart).count());
        // The length of the first column stands for the rows read back, and a table without
        // columns counts as 0. It is printed for comparison with the rows written, not checked.
        loaded = table.columns.empty() ? 0 : table.columns[0]->Size();
    }
    double pandasBest = 0.0;
    long pandasRows = 0;
    const bool havePandas = TimePandas(folder, csv, runs, pandasBest, pandasRows);

    std::printf("Multivariate CSV import of %d rows x 5 columns (%.1f MB), best of %d\n", rows, megabytes, runs);
    std::printf("  IngestFromCSV:            %10.0f rows/s (%.3f s, record written)\n", rows / importBest, importBest);
    std::printf("  LoadFromDB:               %10.0f rows/s (%.3f s, %zu rows back)\n", rows / loadBest, loadBest, loaded);
    int status = 0;
    if (havePandas) {
        std::printf("  pandas read_csv (reference): %7.0f rows/s (%.3f s, %ld rows)\n", rows / pandasBest, pandasBest,
                    pandasRows);
        // Time of pandas over ours on the same file: 0.6 s against 0.4 s gives 1.50. A ratio below
        // the goal is only printed and does not change the exit code.
        std::printf("  ratio to pandas: %.2f (goal: at least 1)\n", pandasBest / importBest);
    } else {
        std::printf("  pandas reference not run (install python3-pandas: scripts/bench-deps.sh)\n");
        // Separate from the 1 of a failed import or database, so a caller can tell an absent
        // reference from an error.
        status = 77;
    }
    std::filesystem::remove_all(folder);
    BenchConditions::Print(3, "runs, the fastest taken");
    return status;
}
