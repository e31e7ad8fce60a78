#pragma once
// DICOM fixtures made with Debian's DCMTK and OpenJPEG command-line tools (dump2dcm, dcmconv,
// dcmcjpeg, dcmcjpls, dcmdjpeg, dcmdump, opj_compress, opj_decompress), and the references
// those tools decode. scripts/install-deps.sh installs them; a missing tool fails the test.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace QvTest {

inline bool HaveTool(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Fails the test (not skips it) when one of the tools is missing.
inline bool RequireTools(const std::vector<std::string>& tools) {
    bool all = true;
    for (const std::string& tool : tools) {
        if (HaveTool(tool)) continue;
        ADD_FAILURE() << "The fixture tool '" << tool << "' is missing: run scripts/install-deps.sh";
        all = false;
    }
    return all;
}

inline std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Runs a shell command; its output goes to `log`, which the failure message shows.
inline bool RunTool(const std::string& command, const std::filesystem::path& log) {
    const int status = std::system((command + " >" + Quoted(log) + " 2>&1").c_str());
    if (status == 0) return true;
    ADD_FAILURE() << "'" << command << "' failed:\n" << ReadFileBytes(log);
    return false;
}

// The header values of one generated image file.
struct DicomImage {
    int columns = 8;
    int rows = 6;
    int frames = 1;  // Number of Frames is written only above 1
    int samples = 1;
    int allocated = 16;
    int stored = 16;
    bool signedSamples = false;
    int planar = 0;
    std::string photometric;  // MONOCHROME2 or RGB when empty
    int series = 1;
    int instance = -1;  // none when negative
    std::string sliceLocation;
    std::string pixelSpacing;
    std::string sliceThickness;
};

// Deterministic samples that cover the stored range (and its negative half when signed).
inline std::string MakeSamples(const DicomImage& image, int seed) {
    const size_t count = size_t(image.columns) * image.rows * image.samples * image.frames;
    std::string bytes;
    const int64_t range = int64_t(1) << image.stored;
    for (size_t i = 0; i < count; ++i) {
        int64_t v = int64_t((i * 2654435761u + uint64_t(seed) * 40503u) % uint64_t(range));
        if (i == 0) v = range - 1;  // the largest value is always there
        if (image.signedSamples) v -= range / 2;
        // Little endian, as wide as allocated.
        for (int b = 0; b < image.allocated / 8; ++b) bytes += char(uint8_t(uint64_t(v) >> (8 * b)));
    }
    return bytes;
}

// Writes `path` with dump2dcm from the header values and either the pixel bytes (little
// endian, explicit VR little endian file) or, when `fragments` are given, encapsulated pixel
// data: an offset table (empty unless given) and one item per fragment file, in the transfer syntax named
// by its DCMTK name (for example "JPEG2000LosslessOnly").
inline bool WriteDicom(const std::filesystem::path& path, const DicomImage& image, const std::string& pixels,
                       const std::string& transferSyntax = "LittleEndianExplicit",
                       const std::vector<std::filesystem::path>& fragments = {},
                       const std::filesystem::path& offsetTable = {}) {
    const std::filesystem::path raw = path.string() + ".pixels";
    const std::filesystem::path dump = path.string() + ".dump";
    WriteFileBytes(raw, pixels);
    std::string text;
    text += "(0002,0010) UI =" + transferSyntax + "\n";
    text += "(0008,0016) UI =SecondaryCaptureImageStorage\n";
    text += "(0008,0018) UI [1.2.826.0.1.3680043.2.1125.9." + std::to_string(image.series) + "." +
            std::to_string(image.instance + 1000) + "]\n";
    text += "(0008,0060) CS [OT]\n";
    if (!image.sliceThickness.empty()) text += "(0018,0050) DS [" + image.sliceThickness + "]\n";
    text += "(0020,000d) UI [1.2.826.0.1.3680043.2.1125.9]\n";
    text += "(0020,000e) UI [1.2.826.0.1.3680043.2.1125.9." + std::to_string(image.series) + "]\n";
    text += "(0020,0011) IS [" + std::to_string(image.series) + "]\n";
    if (image.instance >= 0) text += "(0020,0013) IS [" + std::to_string(image.instance) + "]\n";
    if (!image.sliceLocation.empty()) text += "(0020,1041) DS [" + image.sliceLocation + "]\n";
    text += "(0028,0002) US " + std::to_string(image.samples) + "\n";
    const std::string photometric =
        !image.photometric.empty() ? image.photometric : image.samples == 3 ? "RGB" : "MONOCHROME2";
    text += "(0028,0004) CS [" + photometric + "]\n";
    if (image.samples == 3) text += "(0028,0006) US " + std::to_string(image.planar) + "\n";
    if (image.frames > 1) text += "(0028,0008) IS [" + std::to_string(image.frames) + "]\n";
    text += "(0028,0010) US " + std::to_string(image.rows) + "\n";
    text += "(0028,0011) US " + std::to_string(image.columns) + "\n";
    if (!image.pixelSpacing.empty()) text += "(0028,0030) DS [" + image.pixelSpacing + "]\n";
    text += "(0028,0100) US " + std::to_string(image.allocated) + "\n";
    text += "(0028,0101) US " + std::to_string(image.stored) + "\n";
    text += "(0028,0102) US " + std::to_string(image.stored - 1) + "\n";
    text += "(0028,0103) US " + std::to_string(image.signedSamples ? 1 : 0) + "\n";
    if (fragments.empty()) {
        text += std::string("(7fe0,0010) ") + (image.allocated == 8 ? "OB" : "OW") + " =" + raw.string() + "\n";
    } else {
        text += "(7fe0,0010) OB (PixelSequence)\n(fffe,e000) pi ";
        text += offsetTable.empty() ? "(no value available)\n" : "=" + offsetTable.string() + "\n";
        for (const auto& fragment : fragments) text += "(fffe,e000) pi =" + fragment.string() + "\n";
        text += "(fffe,e0dd) na (SequenceDelimitationItem)\n";
    }
    WriteFileBytes(dump, text);
    return RunTool("dump2dcm " + Quoted(dump) + " " + Quoted(path), path.string() + ".log");
}

// The pixel data of `path` as DCMTK decodes them: dcmdjpeg to explicit VR little endian,
// then dcmdump writes the pixel data element to a file.
inline std::string DecodeWithDCMTK(const std::filesystem::path& path) {
    const std::filesystem::path plain = path.string() + ".plain";
    const std::filesystem::path out = path.string() + ".out";
    std::filesystem::create_directories(out);
    if (!RunTool("dcmdjpeg " + Quoted(path) + " " + Quoted(plain), path.string() + ".log") ||
        !RunTool("dcmdump +W " + Quoted(out) + " " + Quoted(plain), path.string() + ".log"))
        return {};
    for (const auto& entry : std::filesystem::directory_iterator(out)) return ReadFileBytes(entry.path());
    ADD_FAILURE() << "dcmdump wrote no pixel data for " << path;
    return {};
}

// The plane bytes the reader should deliver for DCMTK's decoded samples: signed samples
// shifted by half their stored range (one offset for every plane), 12 stored bits scaled to
// bytes.
inline std::string ReducePixels(std::string bytes, int allocated, int stored, bool signedSamples) {
    const bool wide = allocated == 16;
    const size_t count = wide ? bytes.size() / 2 : bytes.size();
    auto get = [&](size_t i) -> uint16_t {
        return wide ? uint16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8)) : uint8_t(bytes[i]);
    };
    auto set = [&](size_t i, uint16_t v) {
        if (wide) {
            bytes[2 * i] = char(v & 0xFF);
            bytes[2 * i + 1] = char(v >> 8);
        } else {
            bytes[i] = char(v);
        }
    };
    if (signedSamples) {
        const int offset = 1 << (stored - 1), top = (1 << stored) - 1;
        for (size_t i = 0; i < count; ++i) {
            int v = get(i) & top;
            if (v & offset) v -= 1 << stored;
            set(i, uint16_t(std::clamp(v + offset, 0, top)));
        }
    }
    if (stored != 12) return bytes;
    std::string out(count, '\0');
    for (size_t i = 0; i < count; ++i) out[i] = char(uint8_t(std::min(255.0f, float(get(i)) * 0.062271f)));
    return out;
}

// A JPEG 2000 code stream of `planar` samples (components one after another, little endian
// above 8 bits) made by opj_compress; its reference is what opj_decompress makes of it.
inline bool EncodeJ2k(const std::filesystem::path& j2k, const std::string& planar, int width, int height,
                      int components, int bits, bool signedSamples) {
    const std::filesystem::path raw = j2k.string() + ".in.rawl";
    WriteFileBytes(raw, planar);
    const std::string format = std::to_string(width) + "," + std::to_string(height) + "," +
                               std::to_string(components) + "," + std::to_string(bits) + "," +
                               (signedSamples ? "s" : "u");
    return RunTool("opj_compress -i " + Quoted(raw) + " -o " + Quoted(j2k) + " -F " + format + " -n 2",
                   j2k.string() + ".log");
}

inline std::string DecodeWithOpenJPEG(const std::filesystem::path& j2k) {
    const std::filesystem::path out = j2k.string() + ".out.rawl";
    if (!RunTool("opj_decompress -i " + Quoted(j2k) + " -o " + Quoted(out), j2k.string() + ".log")) return {};
    return ReadFileBytes(out);
}

// OpenJPEG's planar samples as the plane the reader should deliver: components interleaved
// (at most four), signed samples shifted by half their range, 12 bits scaled to bytes, 16 bits
// kept.
inline std::string J2kPlane(const std::string& planar, size_t pixels, int components, int bits, bool signedSamples) {
    const bool inWide = bits > 8;
    const bool outWide = bits > 8 && bits != 12;
    const int used = std::min(components, 4);
    auto sample = [&](size_t index) -> int32_t {
        if (!inWide) return signedSamples ? int8_t(planar[index]) : uint8_t(planar[index]);
        const uint16_t v = uint16_t(uint8_t(planar[2 * index]) | (uint8_t(planar[2 * index + 1]) << 8));
        return signedSamples ? int16_t(v) : v;
    };
    std::vector<uint16_t> out(pixels * size_t(used));
    for (size_t k = 0; k < pixels; ++k)
        for (int c = 0; c < used; ++c) {
            int32_t s = sample(size_t(c) * pixels + k);
            if (signedSamples) s += 1 << (bits - 1);
            out[k * used + c] = bits == 12 ? uint8_t(int32_t(float(s) * 0.062271062f)) : outWide ? uint16_t(s) : uint8_t(s);
        }
    std::string bytes;
    for (uint16_t v : out) {
        bytes += char(v & 0xFF);
        if (outWide) bytes += char(v >> 8);
    }
    return bytes;
}

}  // namespace QvTest
