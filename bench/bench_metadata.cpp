// Metadata database throughput: puts and prefix scans of annotation-sized records, and
// the time to archive the database into its .qvm and open it again. `zip -r` and `unzip`
// of the same folder, when installed, are the in-run reference.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "projectfileio/dbaccessor.h"
#include "projectfileio/metadataarchive.h"
#include "benchconditions.h"

namespace fs = std::filesystem;

namespace {

// The final check reads key countingPoints::99999, the last one that the loop below writes for
// this count, so the two must change together.
constexpr int k_records = 100000;

// steady_clock never jumps when the system's time is set, so a difference of two readings is a
// true duration.
double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A counting point with a label: about the size of the managers' annotation records.
struct Record {
    // With the values main gives it, a record holds 24 bytes of vectors, 12 bytes of links and a
    // label of 7 to 11 characters.
    glm::vec3 position;
    glm::vec3 color;
    std::string label;
    std::vector<int32_t> links;
};

// The fields go out in the order in which Read takes them back; a field added to one must be added
// at the same place in the other. The && chain stops at the first field that fails.
bool Write(const KZ::FileHandle& file, const Record& x) {
    return KZ::Write(file, x.position) && KZ::Write(file, x.color) && KZ::Write(file, x.label) &&
           KZ::Write(file, x.links);
}
bool Read(const KZ::FileHandle& file, Record& x) {
    return KZ::Read(file, x.position) && KZ::Read(file, x.color) && KZ::Read(file, x.label) && KZ::Read(file, x.links);
}

// Counts the regular files directly in the folder and does not descend into subfolders.
uint64_t FolderBytes(const fs::path& folder) {
    uint64_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) bytes += entry.file_size();
    return bytes;
}

// command -v is built into the shell, which is why the question goes through std::system; exit
// status 0 means the tool was found.
bool HaveTool(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

int main() {
    // The process id keeps two runs at the same time apart, and remove_all clears what an earlier
    // process with the same id may have left.
    const fs::path base = fs::temp_directory_path() / ("qvistor-bench-metadata-" + std::to_string(getpid()));
    fs::remove_all(base);
    const fs::path project = base / "project";
    fs::create_directories(project);
    const ProjectIO::MetadataArchive archive(ProjectIO::MetadataArchive::WorkingFolderFor(base / "local", project, "bench"),
                                             ProjectIO::MetadataArchive::ArchivePathFor(project, "bench"));
    ProjectIO::DBAccessor db;
    if (!archive.Create(db)) return 1;

    auto start = std::chrono::steady_clock::now();
    // The timed loop also builds each key and record, so the put rate includes that small cost.
    for (int i = 0; i < k_records; ++i) {
        Record record{glm::vec3(i, i * 0.5f, 3.0f), glm::vec3(1, 0, 0), "point " + std::to_string(i), {i, i + 1, i + 2}};
        db.WriteExperimentValue("countingPoints::" + std::to_string(i), record);
    }
    const double putSeconds = Seconds(start);

    start = std::chrono::steady_clock::now();
    std::vector<std::pair<std::string, Record>> all;
    // The prefix spells out the default:: part that the writing call leaves off. A count other
    // than k_records ends the run, because the scan rate divides by k_records.
    db.ReadAllWithPrefix("default::countingPoints::", all);
    const double scanSeconds = Seconds(start);
    if (all.size() != static_cast<size_t>(k_records)) {
        std::printf("scan found %zu of %d records\n", all.size(), k_records);
        return 1;
    }
    // Closed before the folder is measured and zipped; the archive timing further down therefore
    // does not include this step.
    db.Close();
    const uint64_t folderBytes = FolderBytes(archive.GetWorkingFolder());

    // The reference first, while the folder is still there.
    double zipSeconds = -1, unzipSeconds = -1;
    // Negative times stand for "not measured" and select the other branch when the results are
    // printed.
    const std::string folder = archive.GetWorkingFolder().string();
    const std::string reference = (base / "reference.zip").string();
    if (HaveTool("zip") && HaveTool("unzip")) {
        start = std::chrono::steady_clock::now();
        // The cd makes the names in the zip relative to the working folder, so unzip rebuilds the
        // same files directly under "unzipped".
        std::system(("cd '" + folder + "' && zip -q -r -9 '" + reference + "' .").c_str());
        zipSeconds = Seconds(start);
        start = std::chrono::steady_clock::now();
        std::system(("unzip -q '" + reference + "' -d '" + (base / "unzipped").string() + "'").c_str());
        unzipSeconds = Seconds(start);
    }

    start = std::chrono::steady_clock::now();
    if (!archive.Close(db)) return 1;
    const double archiveSeconds = Seconds(start);
    const uint64_t archiveBytes = fs::file_size(archive.GetArchivePath());
    start = std::chrono::steady_clock::now();
    if (!archive.Open(db)) return 1;
    const double openSeconds = Seconds(start);
    // The fallback Record{} has an empty label, so it cannot pass for the stored "point 99999".
    const bool intact = db.ReadExperimentValue("countingPoints::99999", Record{}).label == "point 99999";

    std::printf("records                 %d (%.1f MB database folder, %.1f MB .qvm)\n", k_records, folderBytes / 1e6,
                archiveBytes / 1e6);
    std::printf("puts                    %.0f per second\n", k_records / putSeconds);
    std::printf("prefix scan             %.0f records per second\n", k_records / scanSeconds);
    std::printf("archive (close)         %.3f s\n", archiveSeconds);
    std::printf("re-open from archive    %.3f s (data %s)\n", openSeconds, intact ? "intact" : "LOST");
    if (zipSeconds >= 0) {
        // A ratio below 1 means the archive was faster than the tool.
        std::printf("reference zip -r -9     %.3f s  (archive / zip = %.2f)\n", zipSeconds, archiveSeconds / zipSeconds);
        std::printf("reference unzip         %.3f s  (re-open / unzip = %.2f)\n", unzipSeconds, openSeconds / unzipSeconds);
    } else {
        std::printf("reference               zip/unzip not installed\n");
    }
    // Open left the database in use again, so it is closed before its folder is deleted.
    archive.Close(db);
    fs::remove_all(base);
    BenchConditions::Print(1, "timed run");
    return intact ? 0 : 1;
}
