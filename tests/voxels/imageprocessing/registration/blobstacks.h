#pragma once
// Stacks of two bright blobs for the registration tests: written as 16-bit TIFF planes, read
// back from a registered file, and located by their brightness-weighted centre.
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "voxels/tiffwriter.h"
#include "platform/childprocess.h"

namespace QvTest {

// Two blobs of different brightness, centred at `centre` and at an offset from it.
inline std::vector<uint16_t> Blobs(glm::ivec3 size, glm::vec3 centre, int z) {
    std::vector<uint16_t> plane(size_t(size.x) * size_t(size.y));
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            const glm::vec3 p(x, y, z);
            const glm::vec3 d1 = p - centre, d2 = p - (centre + glm::vec3(6, 4, 1));
            const float v = 3000.0f * std::exp(-glm::dot(d1, d1) / 18.0f) + 1800.0f * std::exp(-glm::dot(d2, d2) / 8.0f);
            plane[size_t(y) * size_t(size.x) + size_t(x)] = uint16_t(100.0f + v);
        }
    return plane;
}

inline std::vector<std::string> WriteStack(const std::filesystem::path& dir, const std::string& name, glm::ivec3 size,
                                    glm::vec3 centre) {
    std::filesystem::create_directories(dir);
    std::vector<std::string> files;
    for (int z = 0; z < size.z; ++z) {
        const std::string path = (dir / (name + "_" + std::to_string(z) + ".tif")).string();
        const std::vector<uint16_t> plane = Blobs(size, centre, z);
        EXPECT_TRUE(TIFFWriter::WriteGrey16Plane(path, uint32_t(size.x), uint32_t(size.y), plane.data()));
        files.push_back(path);
    }
    return files;
}

// Every page of a 16-bit TIFF, x fastest, rows as stored.
inline std::vector<double> ReadTiffStack(const std::string& path, glm::ivec3& size) {
    std::vector<double> voxels;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return voxels;
    size = glm::ivec3(0);
    do {
        uint32_t w = 0, h = 0;
        uint16_t bits = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        EXPECT_EQ(bits, 16);
        size.x = int(w);
        size.y = int(h);
        std::vector<uint16_t> line(w);
        for (uint32_t row = 0; row < h; ++row) {
            TIFFReadScanline(tif, line.data(), row, 0);
            voxels.insert(voxels.end(), line.begin(), line.end());
        }
        ++size.z;
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return voxels;
}

// The brightness-weighted centre of the voxels above a quarter of the brightest.
inline glm::dvec3 BrightCentre(const std::vector<double>& v, glm::ivec3 size) {
    const double peak = *std::max_element(v.begin(), v.end());
    glm::dvec3 sum(0.0);
    double weight = 0.0;
    size_t i = 0;
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x, ++i)
                if (v[i] > peak * 0.25) {
                    sum += glm::dvec3(x, y, z) * v[i];
                    weight += v[i];
                }
    return sum / weight;
}

inline bool HaveElastix() {
    Platform::ChildProcess probe;
    const Platform::ChildProcessResult r = probe.Run({"elastix", "--version"}, "");
    return r.started && r.exitCode == 0;
}

}  // namespace QvTest
