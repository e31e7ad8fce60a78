// Opens arbitrary bytes as the JSON description of a MouseLight tile set beside a small
// two-level tile tree (one tile left out), then asks for every block of the tree and waits
// for the reads. The working database and archive are removed between inputs.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "voxels/raster.h"
#include "fuzzsupport.h"
#include "projectfileio/projectimplmouselight.h"

namespace {

namespace fs = std::filesystem;

constexpr int k_treeBlocks = 73;  // two levels below the root
constexpr int k_absentTile = 12;

const fs::path& Folder() {
    static const fs::path s_folder = fs::temp_directory_path() / ("qvistor-fuzz-mouselight-" + std::to_string(getpid()));
    return s_folder;
}

void WriteTree() {
    fs::remove_all(Folder());
    for (int path = 0; path < k_treeBlocks; ++path) {
        const std::string folder = ProjectIO::ProjectImplMouselight::TileFolder(path);
        const fs::path dir = folder.empty() ? Folder() : Folder() / folder;
        fs::create_directories(dir);
        if (path == k_absentTile) continue;
        Raster tile = Raster::ConstructEmpty(Raster::R16, glm::ivec3(4, 3, 2));
        tile.Export((dir / "default.raw").string());
    }
}

// Everything an open leaves beside the tiles: the working database, the archive and its backup.
void RemoveProjectFiles() {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(Folder(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == 1 && name[0] >= '1' && name[0] <= '8') continue;
        if (name == "default.raw") continue;
        fs::remove_all(entry.path(), error);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    static const bool s_tree = (WriteTree(), true);
    (void)s_tree;
    const fs::path description = Folder() / "brain.json";
    {
        std::ofstream out(description, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        std::shared_ptr<ProjectIO::ProjectImplMouselight> impl = ProjectIO::ProjectImplMouselight::Create();
        if (impl->Open(description)) {
            const int height = impl->GetPyramidHeight();
            const int blocks = height >= 2 ? k_treeBlocks : (height == 1 ? 9 : 1);
            for (int path = 0; path < blocks; ++path) impl->GetBlock(0, path, true, [] { return true; });
            impl->Wait();
            for (int path = 0; path < blocks; ++path) {
                impl->GetBlock(0, path, false, [] { return true; });
                impl->DoesBlockExist(path);
            }
            impl->GetSWCTransform();
        }
    }
    RemoveProjectFiles();
    return 0;
}
