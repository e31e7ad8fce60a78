/*
 * Describes an image pyramid, its metadata and optional spots and filaments as plain fields, and
 * writes them all to one HDF5 file. A test changes fields, calls Write, then compares what a
 * reader returns with Value and LevelSize, which need no file. Write walks levels, frames and
 * channels and hands each channel group to WriteLevelData; attributes go through WriteText and
 * scene tables through WriteTable. The fields are not checked against each other, so a test can
 * also produce files that contradict themselves.
 */
#pragma once
// Writes small HDF5 files in the Imaris layout with the HDF5 C library. Voxel values follow
// ImarisFixture::Value so that any box of any level can be checked without the file.
#include <hdf5.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

namespace QvTest {

// The defaults give a complete file with 3 levels, 2 frames and 2 channels. Write is const, so one
// fixture can write several files with changes in between.
struct ImarisFixture {
    glm::ivec3 size{40, 30, 20};
    int levels = 3;
    int frames = 2;
    int channels = 2;
    // The stored sample type: H5T_STD_U8LE, H5T_STD_U16LE, H5T_STD_U32LE, H5T_IEEE_F32LE ...
    hid_t sampleType = H5T_STD_U16LE;
    // Data sets are this many voxels larger than the level's size on every axis, as Imaris
    // pads to its chunks.
    int padding = 0;
    // Chunk edge of the data sets; 0 writes contiguous data sets.
    int chunk = 16;
    // Physical corners of the image. The defaults make each voxel 1 unit wide (40 / 40); they do
    // not follow a changed size, so set both to keep that spacing.
    glm::vec3 extMin{0.0f, 0.0f, 0.0f};
    glm::vec3 extMax{40.0f, 30.0f, 20.0f};
    std::string unit = "um";
    // Replaces an attribute text of "DataSetInfo/Image" (key "X", "Unit" ...); the value
    // "<absent>" leaves the attribute out.
    std::map<std::string, std::string> imageAttributes;
    // Any other text is written as it stands and need not match the number of TimePoint groups.
    std::string fileTimePoints;  // empty: the frame count
    std::vector<std::string> channelNames;
    // Highest non-empty histogram bin of every channel of every frame; -1 writes no histograms.
    int histogramTop = 127;
    // One list per Points group, each spot a row of four floats for the CoordsXYZR table.
    std::vector<std::vector<std::array<float, 4>>> spots;
    // One Filaments group: vertices are rows of five floats, segments are pairs of integers. With
    // withGraphs false the group is written but stays empty.
    struct Filament {
        std::vector<std::array<float, 5>> vertices;
        std::vector<std::pair<int64_t, int64_t>> segments;
        bool withGraphs = true;
    };
    std::vector<Filament> filaments;
    // Groups left out of the file ("DataSet", "DataSetInfo", "DataSetInfo/Image", ...).
    std::vector<std::string> omit;

    // Level 1, frame 1, channel 1 at (2, 3, 4) gives 2 + 9 + 28 + 11 + 13 + 17 = 80. With the
    // default size the values reach 283 (level 0, frame 1, channel 1, last voxel). HDF5 clips on
    // conversion, so an 8-bit file holds 255 there and a check has to cap the value too.
    static uint32_t Value(int level, int frame, int channel, int x, int y, int z) {
        return static_cast<uint32_t>(x + 3 * y + 7 * z + 11 * channel + 13 * frame + 17 * level);
    }
    // Halves each axis per level and rounds up, so no axis falls to 0: 40 x 30 x 20 becomes 20 x
    // 15 x 10, then 10 x 8 x 5.
    static glm::ivec3 LevelSize(glm::ivec3 size, int level) {
        for (int l = 0; l < level; ++l) size = (size + 1) / 2;
        return size;
    }

    // Compares whole names, so "DataSet" does not also match "DataSetInfo". What lies below an
    // omitted group goes with it.
    bool Omitted(const std::string& name) const {
        for (const std::string& o : omit)
            if (o == name) return true;
        return false;
    }

    static void WriteText(hid_t object, const char* name, const std::string& text) {
        // Imaris stores attribute texts as arrays of single characters.
        const hsize_t count = text.size();
        // An empty text becomes an attribute that exists without data, which is not the same as
        // leaving the attribute out. "um" becomes two elements, with no terminating zero.
        hid_t space = count ? H5Screate_simple(1, &count, nullptr) : H5Screate(H5S_NULL);
        hid_t attribute = H5Acreate2(object, name, H5T_C_S1, space, H5P_DEFAULT, H5P_DEFAULT);
        if (count) H5Awrite(attribute, H5T_C_S1, text.data());
        H5Aclose(attribute);
        H5Sclose(space);
    }

    template <typename T>
    static void WriteTable(hid_t group, const char* name, hid_t fileType, hid_t memoryType, const std::vector<T>& values,
                           hsize_t columns) {
        // The flat values must fill whole rows: 8 floats in 4 columns make 2 rows. An empty list
        // still creates the data set, with 0 rows.
        const hsize_t dims[2] = {values.size() / columns, columns};
        hid_t space = H5Screate_simple(2, dims, nullptr);
        hid_t set = H5Dcreate2(group, name, fileType, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        if (!values.empty()) H5Dwrite(set, memoryType, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
        H5Dclose(set);
        H5Sclose(space);
    }

    // Writes the voxels of one channel at one level and frame and, at level 0, its histogram.
    void WriteLevelData(hid_t channelGroup, int level, int frame, int channel) const {
        // With a padding of 4, level 1 of the default size is stored as 24 x 19 x 14. The added
        // voxels follow Value like the others, so a reader that takes the stored size for the
        // image size shows up by its size, not by zeros.
        const glm::ivec3 s = LevelSize(size, level) + glm::ivec3(padding);
        // HDF5 lists the slowest axis first, hence z, y, x; the loops below fill the buffer to
        // match.
        const hsize_t dims[3] = {hsize_t(s.z), hsize_t(s.y), hsize_t(s.x)};
        std::vector<uint32_t> values(static_cast<size_t>(s.x) * s.y * s.z);
        size_t i = 0;
        for (int z = 0; z < s.z; ++z)
            for (int y = 0; y < s.y; ++y)
                for (int x = 0; x < s.x; ++x) values[i++] = Value(level, frame, channel, x, y, z);
        hid_t space = H5Screate_simple(3, dims, nullptr);
        hid_t properties = H5Pcreate(H5P_DATASET_CREATE);
        if (chunk > 0) {
            // HDF5 refuses chunks larger than a data set of fixed size, so small levels get
            // smaller ones: level 2 of the default size uses 5 x 8 x 10 instead of 16 on each
            // axis.
            const hsize_t chunkDims[3] = {hsize_t(std::min(chunk, s.z)), hsize_t(std::min(chunk, s.y)),
                                          hsize_t(std::min(chunk, s.x))};
            H5Pset_chunk(properties, 3, chunkDims);
        }
        hid_t set = H5Dcreate2(channelGroup, "Data", sampleType, space, H5P_DEFAULT, properties, H5P_DEFAULT);
        // The buffer is always 32-bit unsigned; HDF5 converts it to sampleType during the write.
        H5Dwrite(set, H5T_NATIVE_UINT32, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
        H5Dclose(set);
        H5Pclose(properties);
        H5Sclose(space);
        if (level == 0 && histogramTop >= 0) {
            std::vector<uint64_t> bins(256, 0);
            bins[0] = 5;
            // Must lie in 0 to 255. Bins between the first and this one stay empty; a histogramTop
            // of 0 replaces the 5 by 1.
            bins[static_cast<size_t>(histogramTop)] = 1;
            const hsize_t count = bins.size();
            hid_t hspace = H5Screate_simple(1, &count, nullptr);
            hid_t hset = H5Dcreate2(channelGroup, "Histogram", H5T_STD_U64LE, hspace, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
            H5Dwrite(hset, H5T_NATIVE_UINT64, H5S_ALL, H5S_ALL, H5P_DEFAULT, bins.data());
            H5Dclose(hset);
            H5Sclose(hspace);
        }
    }

    // Replaces an existing file. Every group is closed before its parent and before the file,
    // because HDF5 by default keeps a file open while objects in it are, and a test opens it right
    // after this call.
    void Write(const std::string& path) const {
        hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        if (!Omitted("DataSet")) {
            hid_t dataSet = H5Gcreate2(file, "DataSet", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
            for (int l = 0; l < levels; ++l) {
                hid_t level = H5Gcreate2(dataSet, ("ResolutionLevel " + std::to_string(l)).c_str(), H5P_DEFAULT,
                                         H5P_DEFAULT, H5P_DEFAULT);
                for (int t = 0; t < frames; ++t) {
                    hid_t timePoint = H5Gcreate2(level, ("TimePoint " + std::to_string(t)).c_str(), H5P_DEFAULT,
                                                 H5P_DEFAULT, H5P_DEFAULT);
                    for (int c = 0; c < channels; ++c) {
                        hid_t channel = H5Gcreate2(timePoint, ("Channel " + std::to_string(c)).c_str(), H5P_DEFAULT,
                                                   H5P_DEFAULT, H5P_DEFAULT);
                        // Omitting "Data" leaves the channel groups in place but empty: the
                        // histogram goes too, as WriteLevelData writes both.
                        if (!Omitted("Data")) WriteLevelData(channel, l, t, c);
                        H5Gclose(channel);
                    }
                    H5Gclose(timePoint);
                }
                H5Gclose(level);
            }
            H5Gclose(dataSet);
        }
        if (!Omitted("DataSetInfo")) {
            hid_t info = H5Gcreate2(file, "DataSetInfo", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
            if (!Omitted("DataSetInfo/Image")) {
                hid_t image = H5Gcreate2(info, "Image", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
                // Numbers are stored as text; std::to_string writes floats with six decimals, so
                // 40 becomes "40.000000".
                std::map<std::string, std::string> texts = {
                    {"X", std::to_string(size.x)},       {"Y", std::to_string(size.y)},
                    {"Z", std::to_string(size.z)},       {"Unit", unit},
                    {"ExtMin0", std::to_string(extMin.x)}, {"ExtMin1", std::to_string(extMin.y)},
                    {"ExtMin2", std::to_string(extMin.z)}, {"ExtMax0", std::to_string(extMax.x)},
                    {"ExtMax1", std::to_string(extMax.y)}, {"ExtMax2", std::to_string(extMax.z)}};
                // Runs after the defaults are in place, so it overrides them, and a key they lack
                // is added as a further attribute.
                for (const auto& [key, value] : imageAttributes) texts[key] = value;
                for (const auto& [key, value] : texts)
                    if (value != "<absent>") WriteText(image, key.c_str(), value);
                H5Gclose(image);
            }
            hid_t timeInfo = H5Gcreate2(info, "TimeInfo", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
            WriteText(timeInfo, "FileTimePoints", fileTimePoints.empty() ? std::to_string(frames) : fileTimePoints);
            H5Gclose(timeInfo);
            // The number of names decides here, not channels, so a file can name fewer or more
            // channels than it stores.
            for (size_t c = 0; c < channelNames.size(); ++c) {
                hid_t channel = H5Gcreate2(info, ("Channel " + std::to_string(c)).c_str(), H5P_DEFAULT, H5P_DEFAULT,
                                           H5P_DEFAULT);
                WriteText(channel, "Name", channelNames[c]);
                H5Gclose(channel);
            }
            H5Gclose(info);
        }
        // Without spots and filaments the file has no Scene group at all. An empty list inside
        // spots still gives its Points group, with a table of 0 rows.
        if (!spots.empty() || !filaments.empty()) {
            hid_t scene = H5Gcreate2(file, "Scene", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
            hid_t content = H5Gcreate2(scene, "Content", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
            for (size_t k = 0; k < spots.size(); ++k) {
                hid_t points = H5Gcreate2(content, ("Points" + std::to_string(k)).c_str(), H5P_DEFAULT, H5P_DEFAULT,
                                          H5P_DEFAULT);
                std::vector<float> values;
                for (const auto& s : spots[k]) values.insert(values.end(), s.begin(), s.end());
                WriteTable(points, "CoordsXYZR", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, values, 4);
                H5Gclose(points);
            }
            for (size_t k = 0; k < filaments.size(); ++k) {
                hid_t filament = H5Gcreate2(content, ("Filaments" + std::to_string(k)).c_str(), H5P_DEFAULT,
                                            H5P_DEFAULT, H5P_DEFAULT);
                if (filaments[k].withGraphs) {
                    hid_t graphs = H5Gcreate2(filament, "Graphs", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
                    std::vector<float> vertices;
                    for (const auto& v : filaments[k].vertices) vertices.insert(vertices.end(), v.begin(), v.end());
                    std::vector<int64_t> segments;
                    // Pairs are laid out flat for the two-column table: (0, 1) and (1, 2) become
                    // 0, 1, 1, 2.
                    for (const auto& [a, b] : filaments[k].segments) {
                        segments.push_back(a);
                        segments.push_back(b);
                    }
                    WriteTable(graphs, "Vertices", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, vertices, 5);
                    WriteTable(graphs, "Segments", H5T_STD_I64LE, H5T_NATIVE_INT64, segments, 2);
                    H5Gclose(graphs);
                }
                H5Gclose(filament);
            }
            H5Gclose(content);
            H5Gclose(scene);
        }
        H5Fclose(file);
    }
};

}  // namespace QvTest
