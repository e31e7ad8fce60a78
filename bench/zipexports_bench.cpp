// Writing and reading zip archives through the C exports beside Info-ZIP's zip and unzip on
// the same files in the same run. The files are 32 of 2 MiB each (64 MiB) by default: two
// thirds text-like runs that deflate well, one third noise that does not. Figures are MB/s of
// the files' bytes, median of 5 runs with the slowest and fastest.
//   write: the exports read each file from disk and add it (deflate, level 9 as the engine
//          writes it; stored) into an archive on disk  vs  zip -q -9 / zip -q -0
//   read:  the exports open the archive and every entry (inflated into memory, its CRC
//          checked)  vs  unzip -tqq (inflates and checks every CRC, writes nothing)
//   extract: UnzipTo into a new folder  vs  unzip -qq -o -d into a new folder
// Goal: at least the rate of zip and unzip.
// usage: zipexports_bench [FOLDER] [FILE_COUNT] [FILE_MIB]   (default: a new folder under /tmp, 32, 2)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "exporthost.h"
#include "qvistorexports.h"

namespace {

namespace fs = std::filesystem;

constexpr int k_runs = 5;
constexpr int k_read = 0, k_write = 1, k_workingDir = 9;

using BenchHost::Seconds;

struct Figures {
    double median, slowest, fastest;
};

// MB/s of `bytes` over each run's seconds.
Figures Rates(std::vector<double> seconds, double bytes) {
    std::sort(seconds.begin(), seconds.end());
    const double mb = bytes / 1e6;
    return {mb / seconds[seconds.size() / 2], mb / seconds.back(), mb / seconds.front()};
}

void Report(const char* what, const Figures& f, const Figures* reference) {
    std::printf("%-36s %8.1f MB/s  (%.1f .. %.1f)", what, f.median, f.slowest, f.fastest);
    if (reference) std::printf("  ratio to reference %.2f", f.median / reference->median);
    std::printf("\n");
}

void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "zipexports_bench: failed: %s\n", command.c_str());
        std::exit(1);
    }
}

void* OpenDisk(const fs::path& path, int mode) {
    void* p = CSharp_new_path(path.c_str());
    void* handle = CSharp_FileSystem_OpenFile__SWIG_6(p, mode, k_workingDir);
    CSharp_delete_path(p);
    return handle;
}

// Every file added, through the exports, into `archive`.
void WriteArchive(const std::vector<fs::path>& files, const fs::path& archive, int method) {
    fs::remove(archive);
    void* out = OpenDisk(archive, k_write);
    void* writer = CSharp_new_ZipWriter__SWIG_1(out);
    for (const fs::path& file : files) {
        void* in = OpenDisk(file, k_read);
        if (!CSharp_ZipWriter_AddFile__SWIG_1(writer, const_cast<char*>(file.filename().c_str()), in, method)) {
            std::fprintf(stderr, "zipexports_bench: %s was not added\n", file.c_str());
            std::exit(1);
        }
        CSharp_delete_FileHandle(in);
    }
    CSharp_delete_ZipWriter(writer);  // writes the central directory
    CSharp_delete_FileHandle(out);
}

// Every entry opened (inflated into memory) and its last byte read; the bytes seen.
double ReadArchive(const std::vector<fs::path>& files, const fs::path& archive) {
    void* in = OpenDisk(archive, k_read);
    void* reader = CSharp_new_ZipReader__SWIG_1(in);
    double bytes = 0;
    for (const fs::path& file : files) {
        void* entry = CSharp_ZipReader_OpenFile__SWIG_0(reader, const_cast<char*>(file.filename().c_str()));
        const unsigned size = CSharp_FileHandle_GetSize(entry);
        if (!CSharp_FileHandle_Valid(entry) || size == 0) {
            std::fprintf(stderr, "zipexports_bench: %s did not come back\n", file.c_str());
            std::exit(1);
        }
        unsigned char last = 0;
        CSharp_FileHandle_Seek(entry, size - 1);
        CSharp_FileHandle_Read__SWIG_1(entry, &last, 1);
        bytes += size;
        CSharp_delete_FileHandle(entry);
    }
    CSharp_delete_ZipReader(reader);
    CSharp_delete_FileHandle(in);
    return bytes;
}

void Extract(const fs::path& archive, const fs::path& folder) {
    fs::remove_all(folder);
    void* in = OpenDisk(archive, k_read);
    void* reader = CSharp_new_ZipReader__SWIG_1(in);
    void* target = CSharp_new_path(folder.c_str());
    if (!CSharp_ZipReader_UnzipTo(reader, target)) {
        std::fprintf(stderr, "zipexports_bench: the archive was not extracted\n");
        std::exit(1);
    }
    CSharp_delete_path(target);
    CSharp_delete_ZipReader(reader);
    CSharp_delete_FileHandle(in);
}

std::vector<double> Times(const std::function<void()>& work) {
    std::vector<double> seconds;
    for (int run = 0; run < k_runs; ++run) seconds.push_back(Seconds(work));
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("zipexports_bench_" + std::to_string(getpid()));
    const int count = argc > 2 ? std::atoi(argv[2]) : 32;
    const int mib = argc > 3 ? std::atoi(argv[3]) : 2;
    if (count < 1 || mib < 1) {
        std::fprintf(stderr, "usage: zipexports_bench [FOLDER] [FILE_COUNT] [FILE_MIB]\n");
        return 2;
    }
    BenchHost::Register();

    const fs::path input = folder / "files";
    fs::create_directories(input);
    std::vector<fs::path> files;
    std::mt19937 random(7);
    const std::string words = "volume cells microscopy narration presentation confocal stack ";
    for (int i = 0; i < count; ++i) {
        std::string bytes(size_t(mib) << 20, '\0');
        for (size_t at = 0; at < bytes.size(); ++at)
            bytes[at] = at % 3000 < 2000 ? words[(at * 7 + size_t(i)) % words.size()] : char(random());
        files.push_back(input / ("file" + std::to_string(i) + ".bin"));
        std::ofstream(files.back(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    const double total = double(count) * double(size_t(mib) << 20);
    std::printf("%d files of %d MiB (%.1f MB), %d runs each; load average: ", count, mib, total / 1e6, k_runs);
    std::fflush(stdout);
    Shell("cut -d' ' -f1-3 /proc/loadavg");

    const fs::path ours = folder / "ours.zip", theirs = folder / "theirs.zip";
    const std::string list = "cd " + input.string() + " && ";
    for (auto [method, flag, name] : {std::tuple{8, "-9", "deflate"}, std::tuple{0, "-0", "stored"}}) {
        const Figures zip = Rates(Times([&] {
                                      fs::remove(theirs);
                                      Shell(list + "zip -q " + flag + " " + theirs.string() + " *.bin");
                                  }),
                                  total);
        const Figures exports = Rates(Times([&] { WriteArchive(files, ours, method); }), total);
        std::printf("write, %s (ours %.1f MB, zip %.1f MB)\n", name, double(fs::file_size(ours)) / 1e6,
                    double(fs::file_size(theirs)) / 1e6);
        Report((std::string("  zip ") + flag).c_str(), zip, nullptr);
        Report("  exports (ZipWriter)", exports, &zip);

        const Figures unzip = Rates(Times([&] { Shell("unzip -tqq " + theirs.string()); }), total);
        const Figures read = Rates(Times([&] { ReadArchive(files, ours); }), total);
        std::printf("read, %s\n", name);
        Report("  unzip -tqq", unzip, nullptr);
        Report("  exports (ZipReader, every entry)", read, &unzip);

        const fs::path out = folder / "out";
        const Figures unzipTo = Rates(Times([&] {
                                          fs::remove_all(out);
                                          Shell("unzip -qq -o " + theirs.string() + " -d " + out.string());
                                      }),
                                      total);
        const Figures extract = Rates(Times([&] { Extract(ours, out); }), total);
        std::printf("extract, %s\n", name);
        Report("  unzip -qq -o -d", unzipTo, nullptr);
        Report("  exports (UnzipTo)", extract, &unzipTo);
    }
    // LZ4 (method 30) is the engine's own: no Info-ZIP reference.
    const Figures lz4Write = Rates(Times([&] { WriteArchive(files, ours, 30); }), total);
    const Figures lz4Read = Rates(Times([&] { ReadArchive(files, ours); }), total);
    std::printf("LZ4 (no reference; %.1f MB)\n", double(fs::file_size(ours)) / 1e6);
    Report("  exports write", lz4Write, nullptr);
    Report("  exports read", lz4Read, nullptr);
    if (argc < 2) fs::remove_all(folder);
    return 0;
}
