// Loads arbitrary bytes as a MouseLight neuron file into the skeleton manager; whatever loads
// is numbered, dumped and has vertices deleted.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "skeletons/swcmanager/swcmanager.h"
#include "fuzzsupport.h"

namespace {

const std::filesystem::path& Folder() {
    // The process id in the name keeps fuzzers running side by side from overwriting each other's
    // files.
    static const std::filesystem::path s_folder =
        std::filesystem::temp_directory_path() / ("qvistor-fuzz-mouselightskeleton-" + std::to_string(getpid()));
    return s_folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    // Runs once per process; create_directories returns false for a folder that already exists,
    // hence the "|| true".
    static const bool s_folder = std::filesystem::create_directories(Folder()) || true;
    (void)s_folder;
    const std::filesystem::path file = Folder() / "neuron.json";
    {
        // The inner scope closes the stream, so the bytes are flushed before the import opens the
        // file by path.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    SWCManager manager;
    if (!manager.ImportDragAndDroppedMouseLightJSON(file.string())) return 0;
    const ProjectIO::CoordinateFrame frame(glm::vec3(1.0f), glm::vec3(64.0f));
    manager.DumpCSV(Folder() / "tree.csv", frame);
    manager.DumpAdjListCSV(Folder() / "adjacency.csv");
    // A copy, so the size and ids stay fixed while DeletePoint changes the manager.
    const std::vector<SWCP::Vertex> vertices = manager.GetGraph().vertices;
    // Steps of five wrap round: 7 vertices give indices 0, 5, 3, 1, but 10 give 0, 5, 0, 5, so ids
    // already deleted are asked for again.
    for (size_t i = 0; i < vertices.size() && i < 4; ++i) manager.DeletePoint(vertices[(i * 5) % vertices.size()].id);
    return 0;
}
