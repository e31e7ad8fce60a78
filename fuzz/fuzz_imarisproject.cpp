// Opens arbitrary bytes as an Imaris file project (its tree, spots and filaments imported into
// the metadata database) and reads every block of the first frame when the blocks are small.
// With QVISTOR_FUZZ_SEED_DIR set, the program only writes two well-formed seed files there
// (an octree file with spots and filaments, a thin quadtree file) and exits.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "../tests/foundation/voxels/imarisfixture.h"
#include "fuzzsupport.h"
#include "projectfileio/projectimplimaris.h"
#include "projectfileio/projectioinplace.h"

namespace {

namespace fs = std::filesystem;

// Larger claimed sizes would only measure the memory budget's waits.
constexpr uint64_t k_maxBlockBytes = uint64_t(4) << 20;
constexpr int k_maxBlocks = 585;  // an octree of height 3

const fs::path& Folder() {
    static const fs::path s_folder = fs::temp_directory_path() / ("qvistor-fuzz-imaris-" + std::to_string(getpid()));
    return s_folder;
}

// A small single-frame, single-channel file with contiguous data sets.
QvTest::ImarisFixture SmallFile(glm::ivec3 size, int levels, hid_t sampleType) {
    QvTest::ImarisFixture file;
    file.size = size;
    file.levels = levels;
    file.frames = 1;
    file.channels = 1;
    file.chunk = 0;
    file.sampleType = sampleType;
    file.histogramTop = -1;
    file.extMax = glm::vec3(size) * 0.5f;
    return file;
}

void WriteSeeds(const fs::path& dir) {
    fs::create_directories(dir);
    QvTest::ImarisFixture octree = SmallFile({16, 12, 8}, 3, H5T_STD_U16LE);
    octree.spots = {{{1.0f, 2.0f, 3.0f, 0.5f}}, {{4.0f, 5.0f, 6.0f, 1.0f}}};
    octree.filaments = {{{{0, 1, 2, 1, 0}, {1, 1, 2, 1, 0}}, {{0, 1}}, true}};
    octree.Write((dir / "octree.ims").string());
    SmallFile({32, 24, 2}, 2, H5T_STD_U8LE).Write((dir / "thin.ims").string());
}

void RemoveProjectFiles() {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(Folder(), error))
        if (entry.path().filename() != "scan.ims") fs::remove_all(entry.path(), error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = std::getenv("QVISTOR_FUZZ_SEED_DIR")) {
        WriteSeeds(seeds);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    static const bool s_folder = fs::create_directories(Folder()) || true;
    (void)s_folder;
    {
        std::ofstream out(Folder() / "scan.ims", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        ProjectIO::Project project = ProjectIO::OpenImarisProject(Folder(), "scan");
        if (!project.IsEmpty()) {
            auto& impl = dynamic_cast<ProjectIO::ProjectImplImaris&>(*project.GetImpl());
            const glm::ivec3 block = impl.GetBlockSize();
            const uint64_t bytes = uint64_t(block.x) * uint64_t(block.y) * uint64_t(block.z) * 16u;
            const int blocks = impl.GetBlocksPerFrame();
            if (block.x > 0 && block.y > 0 && block.z > 0 && bytes <= k_maxBlockBytes && blocks <= k_maxBlocks &&
                impl.GetFrameCount() > 0) {
                for (int path = 0; path < blocks; ++path) impl.GetBlock(0, path, true);
                impl.Wait();
                for (int path = 0; path < blocks; ++path) impl.GetBlock(0, path, false);
            }
        }
    }
    RemoveProjectFiles();
    return 0;
}
