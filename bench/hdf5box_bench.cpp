// Box reads per second from an Imaris file through the HDF5 reader, against h5py reading
// the same boxes from the same file in the same run (Debian's python3-h5py, installed by
// scripts/bench-deps.sh).
//
//   hdf5box_bench [width height depth box count]   (default 512 512 256 64 300)
//
// The file is written first (16-bit samples, 32-voxel chunks, deflate level 1 as Imaris
// writes them), so both read from the page cache; both decode the same chunks. The reader
// adds its group lookups and the copy into padded raster rows.
#include <hdf5.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "voxels/hdf5reader.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each byte of the text becomes one element of a one-dimensional array of single characters, with
// no terminating null: "512" is stored as three elements.
void WriteText(hid_t object, const char* name, const std::string& text) {
    const hsize_t count = text.size();
    hid_t space = H5Screate_simple(1, &count, nullptr);
    hid_t attribute = H5Acreate2(object, name, H5T_C_S1, space, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(attribute, H5T_C_S1, text.data());
    H5Aclose(attribute);
    H5Sclose(space);
}

// The four nested groups form the path that the h5py script opens later, so their names and the
// script's path must change together.
bool WriteImaris(const std::string& path, int w, int h, int d) {
    hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    if (file < 0) return false;
    hid_t groups[4];
    groups[0] = H5Gcreate2(file, "DataSet", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    groups[1] = H5Gcreate2(groups[0], "ResolutionLevel 0", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    groups[2] = H5Gcreate2(groups[1], "TimePoint 0", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    groups[3] = H5Gcreate2(groups[2], "Channel 0", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    // HDF5 lists the slowest dimension first, hence depth, height, width: samples that are
    // neighbours in x lie next to each other, as in the plane buffer. The default 512 x 512 x 256
    // volume makes 16 x 16 x 8 = 2048 chunks.
    const hsize_t dims[3] = {hsize_t(d), hsize_t(h), hsize_t(w)}, chunk[3] = {32, 32, 32};
    hid_t space = H5Screate_simple(3, dims, nullptr);
    hid_t properties = H5Pcreate(H5P_DATASET_CREATE);
    // Deflate is a filter, and HDF5 filters need a chunked layout, so the chunk size goes with it
    // in the same property list.
    H5Pset_chunk(properties, 3, chunk);
    H5Pset_deflate(properties, 1);
    hid_t set = H5Dcreate2(groups[3], "Data", H5T_STD_U16LE, space, H5P_DEFAULT, properties, H5P_DEFAULT);
    // One plane is refilled for every z, so memory stays at w * h samples whatever the depth.
    std::vector<uint16_t> plane(static_cast<size_t>(w) * h);
    for (int z = 0; z < d; ++z) {
        // The factors differ for each axis, so swapped axes or a shifted box tend to change the
        // checksum. At x 10, y 20, z 30 the sample is 30 + 100 + 210 = 340; the modulo keeps
        // values below 4000, within 16 bits.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) plane[size_t(y) * w + x] = static_cast<uint16_t>((x * 3 + y * 5 + z * 7) % 4000);
        // The count serves twice, as the shape of the buffer in memory and as the slab selected in
        // the file: both must hold the same number of elements for the write.
        const hsize_t start[3] = {hsize_t(z), 0, 0}, count[3] = {1, hsize_t(h), hsize_t(w)};
        hid_t memory = H5Screate_simple(3, count, nullptr);
        H5Sselect_hyperslab(space, H5S_SELECT_SET, start, nullptr, count, nullptr);
        H5Dwrite(set, H5T_NATIVE_UINT16, memory, space, H5P_DEFAULT, plane.data());
        H5Sclose(memory);
    }
    H5Dclose(set);
    H5Pclose(properties);
    H5Sclose(space);
    // Children are closed before their parents. With default access properties HDF5 keeps a file
    // open while any object in it is, so every handle has to be gone for the close at the end to
    // finish the file.
    for (int i = 3; i >= 0; --i) H5Gclose(groups[i]);
    hid_t info = H5Gcreate2(file, "DataSetInfo", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    hid_t image = H5Gcreate2(info, "Image", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    WriteText(image, "X", std::to_string(w));
    WriteText(image, "Y", std::to_string(h));
    WriteText(image, "Z", std::to_string(d));
    WriteText(image, "ExtMax0", std::to_string(w));
    WriteText(image, "ExtMax1", std::to_string(h));
    WriteText(image, "ExtMax2", std::to_string(d));
    WriteText(image, "Unit", "um");
    hid_t time = H5Gcreate2(info, "TimeInfo", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    WriteText(time, "FileTimePoints", "1");
    H5Gclose(time);
    H5Gclose(image);
    H5Gclose(info);
    return H5Fclose(file) >= 0;
}

// Sum of the samples of a one-channel 16-bit box, to check that both sides read the same.
uint64_t Checksum(const Raster& r) {
    // A 64-voxel box can reach 262144 * 3999, about 1.05 billion, and 300 of them pass 32 bits, so
    // the sum is 64-bit here and in the script.
    uint64_t sum = 0;
    const glm::ivec3 s = r.GetSize();
    for (int z = 0; z < s.z; ++z)
        for (int y = 0; y < s.y; ++y) {
            // The pointer is fetched anew for each row and only s.x samples are read from it, so
            // padding at the row ends never enters the sum.
            const auto* row = reinterpret_cast<const uint16_t*>(r.GetScanLinePtr(y, z));
            for (int x = 0; x < s.x; ++x) sum += row[x];
        }
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    // The three sizes count only together: with one or two arguments all of them keep their
    // defaults. Text that is no number becomes 0 and is refused below.
    const int w = argc > 3 ? atoi(argv[1]) : 512, h = argc > 3 ? atoi(argv[2]) : 512, d = argc > 3 ? atoi(argv[3]) : 256;
    const int edge = argc > 4 ? atoi(argv[4]) : 64, count = argc > 5 ? atoi(argv[5]) : 300;
    // This also keeps the divisors of the random offsets at 1 or more: a width equal to the edge
    // gives w - edge + 1 = 1, and so offset 0.
    if (w < edge || h < edge || d < edge || edge < 1 || count < 1) {
        fprintf(stderr, "sizes must hold at least one box\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("qvistor-hdf5bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "bench.ims").string(), boxes = (folder / "boxes.txt").string();
    if (!WriteImaris(path, w, h, d)) return 1;

    // The fixed seed gives the same sequence in every run, so figures from separate runs cover the
    // same boxes.
    std::mt19937 random(7);
    std::vector<glm::ivec3> offsets;
    std::ofstream list(boxes);
    for (int i = 0; i < count; ++i) {
        // For width 512 and edge 64 the offset runs from 0 to 448, and the last possible box ends
        // exactly at 512.
        const glm::ivec3 o(random() % (w - edge + 1), random() % (h - edge + 1), random() % (d - edge + 1));
        offsets.push_back(o);
        list << o.x << " " << o.y << " " << o.z << "\n";
    }
    // Closing flushes the list, which the Python process reads from disk later.
    list.close();

    HDF5Reader reader;
    if (!reader.OpenFile(path).IsOk()) return 1;
    printf("HDF5 box reads: %d boxes of %d^3 16-bit voxels from %d x %d x %d (32^3 chunks, deflate 1); library thread-safe: %s\n",
           count, edge, w, h, d, HDF5Reader::LibraryIsThreadSafe() ? "yes" : "no");
    uint64_t sum = 0;
    auto start = Clock::now();
    // Summing is inside the timed loop because the script sums inside its own timer too.
    for (const glm::ivec3& o : offsets) sum += Checksum(reader.ReadBlock(o, glm::ivec3(edge), 0, 0));
    const double single = std::chrono::duration<double>(Clock::now() - start).count();

    // Each increment hands an index to exactly one thread. Every thread stops on its first index
    // past the end, so after 300 boxes the counter stands at 304.
    std::atomic<int> next{0};
    start = Clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < 4; ++t)
        pool.emplace_back([&] {
            // The rasters are dropped unsummed, so this pass times the reads without the checksum
            // that the single-thread pass includes.
            for (int i = next++; i < count; i = next++) reader.ReadBlock(offsets[size_t(i)], glm::ivec3(edge), 0, 0);
        });
    for (auto& thread : pool) thread.join();
    const double threaded = std::chrono::duration<double>(Clock::now() - start).count();

    // The list holds x, y, z but the dataset is indexed z, y, x, hence the reversed slices. The
    // timer starts after the import and the opening of the file, as the reader's clock starts
    // after OpenFile.
    const std::string script =
        "import h5py, time, sys\n"
        "boxes = [tuple(map(int, l.split())) for l in open(sys.argv[2])]\n"
        "e = int(sys.argv[3])\n"
        "with h5py.File(sys.argv[1], 'r') as f:\n"
        "    d = f['DataSet/ResolutionLevel 0/TimePoint 0/Channel 0/Data']\n"
        "    s = 0\n"
        "    t = time.perf_counter()\n"
        "    for x, y, z in boxes:\n"
        "        s += int(d[z:z + e, y:y + e, x:x + e].sum(dtype='uint64'))\n"
        "    print(time.perf_counter() - t, s)\n";
    const std::string scriptPath = (folder / "h5pyboxes.py").string();
    std::ofstream(scriptPath) << script;
    const std::string command = "/usr/bin/python3 '" + scriptPath + "' '" + path + "' '" + boxes + "' " + std::to_string(edge);
    double reference = 0.0;
    unsigned long long referenceSum = 0;
    FILE* pipe = popen(command.c_str(), "r");
    // Both numbers must parse. Without Python or h5py nothing arrives on the pipe, and the bench
    // goes on with its own figures only.
    const bool haveReference = pipe && fscanf(pipe, "%lf %llu", &reference, &referenceSum) == 2;
    if (pipe) pclose(pipe);

    printf("  HDF5Reader, 1 thread:  %8.1f boxes/s\n", count / single);
    printf("  HDF5Reader, 4 threads: %8.1f boxes/s\n", count / threaded);
    if (haveReference) {
        printf("  h5py (reference):      %8.1f boxes/s\n", count / reference);
        // Seconds of the reference over seconds of the reader: 3.0 s against 2.0 s prints 1.50, so
        // above 1 the reader is faster.
        printf("  ratio reader/h5py (1 thread): %.2f; same voxels: %s\n", reference / single,
               referenceSum == sum ? "yes" : "NO");
    } else {
        printf("  h5py reference not run (install python3-h5py: scripts/bench-deps.sh)\n");
    }
    std::filesystem::remove_all(folder);
    BenchConditions::Print(1, "timed pass over the boxes");
    // A missing reference still counts as success; only a differing checksum fails the run.
    return haveReference && referenceSum != sum ? 1 : 0;
}
