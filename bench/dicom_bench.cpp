// Reading DICOM series plane by plane through the DICOM reader, against the Debian tools
// decoding the same files in the same run: dcmdjpeg for raw and JPEG series (one process per
// file, as it has no batch mode; its start-up alone is measured on a 1x1 file and shown apart)
// and for one multi-frame file of the same lossless planes (one process), and opj_decompress
// over a folder of the same JPEG 2000 code streams (one process).
//
//   dicom_bench [width height planes]   (default 512 512 48)
//
// The series are written with dump2dcm, dcmcjpeg and opj_compress first (scripts/install-deps.sh
// installs them), so every run reads from the page cache.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "voxels/dicomreader.h"
#include "kzframework/kzassert.h"
#include "benchconditions.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Wall time of one call, with its success handed back through `ok`. A failed call still returns a
// time, so callers test `ok` before they use the figure.
double Seconds(const std::function<bool()>& work, bool& ok) {
    const auto start = Clock::now();
    ok = work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Single quotes keep spaces and other shell characters of the temporary path in one argument; the
// path itself must hold no single quote.
std::string Q(const fs::path& path) { return std::string("'").append(path.string()).append("'"); }

// Success is exit status 0 alone, because the tool's output is thrown away. The redirection is put
// at the end of the text, so pass one command, not a chain.
bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the next tool opens it.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A CT-like plane: a bright disc with soft structure and a little noise, 12 bits stored.
std::string Plane(int width, int height, int z, int bits) {
    std::string bytes;
    // The seed depends on z, so planes get different noise, yet each run makes the same bytes:
    // plane 2 starts from 12345 + 15838 = 28183.
    uint32_t noise = 12345u + uint32_t(z) * 7919u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double dx = (x - width / 2.0) / width, dy = (y - height / 2.0) / height;
            const double r = std::sqrt(dx * dx + dy * dy);
            // The disc stays within 1200 to 2400 and the noise below adds 0 to 15, so the peak is
            // 2415, inside 12 bits; divided by 16 that is 150, inside 8 bits. The clamps only
            // matter if these constants grow.
            double v = r < 0.4 ? 1800 + 600 * std::sin(x * 0.05 + z * 0.1) * std::cos(y * 0.04) : 40;
            noise = noise * 1664525u + 1013904223u;
            v += double(noise >> 28);
            if (bits == 8) {
                bytes += char(uint8_t(std::min(255.0, v / 16)));
            } else {
                const uint16_t s = uint16_t(std::min(4095.0, v));
                // Low byte first, as the little-endian syntax given to Header requires: 2415
                // (0x096F) is stored as 6F 09.
                bytes += char(s & 0xFF);
                bytes += char(s >> 8);
            }
        }
    return bytes;
}

// Text input for dump2dcm without the pixel data, which the caller must append as the last
// element. 12 bits gives 16 allocated, 12 stored and high bit 11; 8 bits gives 8, 8 and 7. The
// instance number also ends the UID, so planes of a series stay distinct.
std::string Header(int width, int height, int bits, int instance, const std::string& syntax) {
    return "(0002,0010) UI =" + syntax + "\n(0008,0016) UI =SecondaryCaptureImageStorage\n" +
           "(0008,0018) UI [1.2.826.0.1.3680043.2.1125.7." + std::to_string(instance) + "]\n" +
           "(0020,0011) IS [1]\n(0020,0013) IS [" + std::to_string(instance) + "]\n" +
           "(0028,0002) US 1\n(0028,0004) CS [MONOCHROME2]\n(0028,0010) US " + std::to_string(height) +
           "\n(0028,0011) US " + std::to_string(width) + "\n(0028,0100) US " + std::to_string(bits == 8 ? 8 : 16) +
           "\n(0028,0101) US " + std::to_string(bits) + "\n(0028,0102) US " + std::to_string(bits - 1) +
           "\n(0028,0103) US 0\n";
}

struct Series {
    const char* name;
    // In plane order; a multi-frame series has a single entry.
    std::vector<std::string> files;
    fs::path j2kFolder;  // the bare code streams, for opj_decompress
};

// Fills `out` only when every file was made. On failure the partial files stay under `root`, and
// the caller removes them.
bool MakeSeries(const fs::path& root, int width, int height, int planes, std::vector<Series>& out) {
    Series raw{"raw 16-bit (12 stored)", {}, {}}, baseline{"JPEG baseline 8-bit", {}, {}};
    Series lossless{"JPEG lossless 16-bit", {}, {}}, j2k{"JPEG 2000 lossless 16-bit", {}, {}};
    for (const char* folder : {"raw", "raw8", "baseline", "lossless", "j2k", "streams", "work"})
        fs::create_directories(root / folder);
    j2k.j2kFolder = root / "streams";
    for (int z = 0; z < planes; ++z) {
        const std::string n = std::to_string(z);
        const fs::path work = root / "work";
        WriteBytes(work / (n + ".rawl"), Plane(width, height, z, 12));
        WriteBytes(work / (n + ".raw8"), Plane(width, height, z, 8));
        // The "=" before a path makes dump2dcm load the element's value from that file, so the raw
        // plane has to be written first.
        std::ofstream(work / (n + ".txt")) << Header(width, height, 12, z + 1, "LittleEndianExplicit")
                                           << "(7fe0,0010) OW =" << (work / (n + ".rawl")).string() << "\n";
        std::ofstream(work / (n + ".8.txt")) << Header(width, height, 8, z + 1, "LittleEndianExplicit")
                                             << "(7fe0,0010) OB =" << (work / (n + ".raw8")).string() << "\n";
        const fs::path r = root / "raw" / (n + ".dcm"), r8 = root / "raw8" / (n + ".dcm");
        const fs::path b = root / "baseline" / (n + ".dcm"), l = root / "lossless" / (n + ".dcm");
        const fs::path stream = j2k.j2kFolder / (n + ".j2k"), j = root / "j2k" / (n + ".dcm");
        // Raw input has no header, so opj_compress is told the layout: "512,512,1,12,u" is width,
        // height, one component, 12 bits, unsigned.
        const std::string format = std::to_string(width) + "," + std::to_string(height) + ",1,12,u";
        // The first item is the offset table, left empty; the second takes in the code stream. The
        // stream need not exist yet, as this text is read only by the last command of the chain
        // below.
        std::ofstream(work / (n + ".j.txt"))
            << Header(width, height, 12, z + 1, "JPEG2000LosslessOnly")
            << "(7fe0,0010) OB (PixelSequence)\n(fffe,e000) pi (no value available)\n(fffe,e000) pi ="
            << stream.string() << "\n(fffe,e0dd) na (SequenceDelimitationItem)\n";
        // The order matters: dcmcjpeg reads what dump2dcm has just written, and the JPEG 2000 file
        // needs the finished stream. Baseline starts from the 8-bit file, lossless from the 12-bit
        // one.
        if (!Shell("dump2dcm " + Q(work / (n + ".txt")) + " " + Q(r)) ||
            !Shell("dump2dcm " + Q(work / (n + ".8.txt")) + " " + Q(r8)) ||
            !Shell("dcmcjpeg +eb " + Q(r8) + " " + Q(b)) || !Shell("dcmcjpeg +e1 " + Q(r) + " " + Q(l)) ||
            !Shell("opj_compress -i " + Q(work / (n + ".rawl")) + " -o " + Q(stream) + " -F " + format) ||
            !Shell("dump2dcm " + Q(work / (n + ".j.txt")) + " " + Q(j))) {
            fprintf(stderr, "cannot make plane %d (are dcmtk and libopenjp2-tools installed?)\n", z);
            return false;
        }
        raw.files.push_back(r.string());
        baseline.files.push_back(b.string());
        lossless.files.push_back(l.string());
        j2k.files.push_back(j.string());
    }
    // The lossless planes again as the frames of one file.
    Series multi{"JPEG lossless multi-frame", {}, {}};
    // Holds the whole series in memory: 512 x 512 x 2 bytes x 48 planes is 24 MiB.
    std::string frames;
    for (int z = 0; z < planes; ++z) {
        std::ifstream in(root / "work" / (std::to_string(z) + ".rawl"), std::ios::binary);
        frames.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    WriteBytes(root / "work" / "frames.rawl", frames);
    std::ofstream(root / "work" / "frames.txt") << Header(width, height, 12, 1, "LittleEndianExplicit")
                                                << "(0028,0008) IS [" << planes << "]\n(7fe0,0010) OW ="
                                                << (root / "work" / "frames.rawl").string() << "\n";
    if (!Shell("dump2dcm " + Q(root / "work" / "frames.txt") + " " + Q(root / "work" / "frames.dcm")) ||
        !Shell("dcmcjpeg +e1 " + Q(root / "work" / "frames.dcm") + " " + Q(root / "multi.dcm"))) {
        fprintf(stderr, "cannot make the multi-frame file\n");
        return false;
    }
    multi.files.push_back((root / "multi.dcm").string());
    out = {raw, baseline, lossless, j2k, multi};
    return true;
}

// Runs `command` once per file ("IN" and "OUT" replaced) in one shell script.
bool ToolPerFile(const std::string& command, const std::vector<std::string>& files, const fs::path& out) {
    std::string script;
    for (const std::string& file : files) {
        std::string line = command;
        // Each `find` takes the first match, so the command must contain both words, and a path
        // put in for IN must not contain "OUT". All files decode to the same output, each
        // overwriting the last.
        line.replace(line.find("IN"), 2, Q(file));
        line.replace(line.find("OUT"), 3, Q(out));
        // Without the exit, the script would return the status of its last command only and hide
        // an earlier failure.
        script += line + " || exit 1\n";
    }
    WriteBytes(out.string() + ".sh", script);
    return Shell("sh " + Q(out.string() + ".sh"));
}

}  // namespace

int main(int argc, char** argv) {
    // Sizes count only when all three are given; otherwise all the defaults apply.
    const int width = argc > 3 ? atoi(argv[1]) : 512;
    const int height = argc > 3 ? atoi(argv[2]) : 512;
    const int planes = argc > 3 ? atoi(argv[3]) : 48;
    LoggingFunc = nullptr;  // the JPEG 2000 decoder's information lines are not measured
    const fs::path root = fs::temp_directory_path() / ("qvistor-dicombench-" + std::to_string(getpid()));
    std::vector<Series> all;
    if (!MakeSeries(root, width, height, planes, all)) {
        fs::remove_all(root);
        return 1;
    }
    // A 1x1 file: what dcmdjpeg costs without pixels to decode.
    std::ofstream(root / "tiny.txt") << Header(1, 1, 12, 1, "LittleEndianExplicit") << "(7fe0,0010) OW 0000\n";
    if (!Shell("dump2dcm " + Q(root / "tiny.txt") + " " + Q(root / "tiny.dcm"))) return 1;
    // The same file once per plane, so the script starts as many processes as a per-file series
    // does.
    const std::vector<std::string> tiny(size_t(planes), (root / "tiny.dcm").string());

    printf("DICOM series %dx%dx%d, one thread\n", width, height, planes);
    printf("%-28s %12s %-16s %12s %12s\n", "series", "reader pl/s", "tool", "tool pl/s", "reader/tool");
    bool ok = true;
    const fs::path out = root / "out.dcm";
    const double startup = Seconds([&] { return ToolPerFile("dcmdjpeg IN OUT", tiny, out); }, ok);
    for (const Series& series : all) {
        // Opening the series is part of the timed work, as it is for the tools. z walks the files
        // of a series or the frames of the multi-frame file alike.
        auto readAll = [&] {
            DataProvider provider = OpenDICOMs(series.files).ValueOr({});
            if (!provider.Valid()) return false;
            for (int z = 0; z < planes; ++z)
                if (!provider.ReadBlock({0, 0, z}, {width, height, 1}, 0).Valid()) return false;
            return true;
        };
        bool readerOk = true, toolOk = true;
        readAll();  // warm the page cache and the library's dictionary
        const double reader = Seconds(readAll, readerOk);
        double tool = 0;
        const bool j2k = !series.j2kFolder.empty();
        if (j2k) {
            tool = Seconds([&] {
                // One thread, to match the single-threaded comparison in the printed title.
                return Shell("opj_decompress -ImgDir " + Q(series.j2kFolder) + " -OutFor RAWL -threads 1 -quiet");
            }, toolOk);
        } else {
            tool = Seconds([&] { return ToolPerFile("dcmdjpeg IN OUT", series.files, out); }, toolOk);
        }
        // A run that stopped early would look fast, so no figure is printed for it.
        if (!readerOk || !toolOk) {
            fprintf(stderr, "%s: a read failed (reader %d, tool %d)\n", series.name, readerOk, toolOk);
            fs::remove_all(root);
            return 1;
        }
        const char* how = j2k ? "opj_decompress" : series.files.size() == 1 ? "dcmdjpeg" : "dcmdjpeg x files";
        // Rates are planes over seconds, so their ratio is the times inverted: 48 planes in 0.2 s
        // against 0.5 s print 240.0, 96.0 and 2.50.
        printf("%-28s %12.1f %-16s %12.1f %12.2f\n", series.name, planes / reader, how, planes / tool, tool / reader);
    }
    printf("(reader/tool > 1: the reader is faster. opj_decompress decodes the folder of code streams in one\n"
           " process and the multi-frame file is one dcmdjpeg process; \"dcmdjpeg x files\" starts one process a\n"
           " file, and its start-up alone, measured on a 1x1 file, costs %.1f ms a file.)\n",
           startup * 1000 / planes);
    fs::remove_all(root);
    BenchConditions::Print(1, "timed read of the series");
    return 0;
}
