/*
 * Builds reference mask statistics for the tests by handing a synthetic volume to a numpy script.
 * NumpyReference writes the labels and the stored values as raw files in the given folder, runs
 * the script on them and returns its table as parsed by ParseCsv. HaveNumpy tells beforehand
 * whether the interpreter can import numpy.
 */
#pragma once
// The numpy reference of the mask statistics (maskstats_reference.py, run from the folder
// QV_CONVERSION_TEST_DIR names) over a pattern project painted with StatsLabel.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "maskprojectfixture.h"
#include "platform/childprocess.h"
#include "support/testsupport.h"

namespace QvTest {

// Debian's interpreter, whose numpy install-deps.sh provides.
inline constexpr const char* k_python = "/usr/bin/python3";

// Yields 0 or one of the labels 1, 4, 7 and 10. At (4, 3, 0) the first sum is 1 + 3 + 0 = 4 and
// the label is 0; at (8, 0, 0) it is 2 and the label is 1 + 2 * 3 = 7.
inline uint16_t StatsLabel(int x, int y, int z) { return uint16_t((x / 4 + 3 * (y / 3) + z / 2) % 5 == 4 ? 0 : 1 + (x / 4 + y / 3 + z / 2) % 4 * 3); }

// An empty line gives an empty row, and std::stod throws on a cell that does not begin with a
// number.
inline std::vector<std::vector<double>> ParseCsv(const std::string& text, bool skipHeader) {
    std::vector<std::vector<double>> rows;
    std::istringstream in(text);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first && skipHeader) {
            first = false;
            continue;
        }
        first = false;
        std::vector<double> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) fields.push_back(std::stod(cell));
        rows.push_back(fields);
    }
    return rows;
}

inline bool HaveNumpy() {
    Platform::ChildProcess python;
    const Platform::ChildProcessResult r = python.Run({k_python, "-c", "import numpy"}, "");
    return r.started && r.exitCode == 0;
}

// Writes the volume's labels and values as raw files and runs the numpy reference on them.
inline std::vector<std::vector<double>> NumpyReference(const std::filesystem::path& dir, glm::ivec3 dims, glm::ivec3 source,
                                                ProjectIO::DataType type, int channels, glm::vec3 voxel) {
    std::ofstream labels(dir / "labels.raw", std::ios::binary), values(dir / "values.raw", std::ios::binary);
    for (int z = 0; z < dims.z; ++z)
        for (int y = 0; y < dims.y; ++y)
            for (int x = 0; x < dims.x; ++x) {
                const uint16_t l = StatsLabel(x, y, z);
                labels.write(reinterpret_cast<const char*>(&l), 2);
                for (int c = 0; c < channels; ++c) {
                    // Written as a double whatever `type` is, with the channels of a voxel side by
                    // side.
                    const double v = QvTest::StoredValue(glm::ivec3(x, y, z), c, type, source);
                    values.write(reinterpret_cast<const char*>(&v), 8);
                }
            }
    // Closing flushes both files; the script would otherwise read them cut short.
    labels.close();
    values.close();
    Platform::ChildProcess python;
    auto text = [](auto v) {
        std::ostringstream s;
        // Nine significant digits are enough to restore a float exactly.
        s.precision(9);
        s << v;
        return s.str();
    };
    const Platform::ChildProcessResult r = python.Run(
        {k_python, std::string(QV_CONVERSION_TEST_DIR) + "/maskstats_reference.py", (dir / "labels.raw").string(),
         (dir / "values.raw").string(), std::to_string(dims.x), std::to_string(dims.y), std::to_string(dims.z),
         std::to_string(channels), text(voxel.x), text(voxel.y), text(voxel.z), (dir / "reference.csv").string()},
        (dir / "python.log").string());
    // Does not end the function, so the table is parsed even after a failed run.
    EXPECT_EQ(r.exitCode, 0) << QvTest::ReadFileBytes(dir / "python.log");
    return ParseCsv(QvTest::ReadFileBytes(dir / "reference.csv"), false);
}

}  // namespace QvTest
