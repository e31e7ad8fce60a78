// Skeleton records from outside: arbitrary bytes become vertex, legacy vertex, edge,
// section-mapping and voxel-size records of a scratch project, which the skeleton manager
// loads, numbers, dumps in every form and deletes vertices from. The input is a series of
// records, each a kind byte, a key length byte, the key's number text, a value length byte
// and the value.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "skeletons/swcmanager/swcmanager.h"
#include "fuzzsupport.h"

namespace {

const std::filesystem::path& Folder() {
    static const std::filesystem::path s_folder =
        std::filesystem::temp_directory_path() / ("qvistor-fuzz-skeletons-" + std::to_string(getpid()));
    return s_folder;
}

ProjectIO::DBAccessor& Database() {
    static ProjectIO::DBAccessor* s_db = [] {
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directories(Folder() / "out");
        auto* db = new ProjectIO::DBAccessor();
        db->SetPath((Folder() / "db").wstring());
        db->Open({true, true, false});
        db->AddDirectory("default");
        return db;
    }();
    return *s_db;
}

const char* const k_prefixes[] = {"swcVertices::", "vertex::", "edge::", "sectionMapping::"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    ProjectIO::DBAccessor& db = Database();
    for (const char* prefix : k_prefixes) db.DeletePrefix(prefix);
    db.DeleteFullPrefix("voxelSize");
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t kind = data[at++] % 5;
        const size_t keyLength = std::min<size_t>(data[at], size - at - 1);
        ++at;
        const std::string key(reinterpret_cast<const char*>(data + at), keyLength);
        at += keyLength;
        if (at >= size) break;
        const size_t valueLength = std::min<size_t>(data[at], size - at - 1);
        ++at;
        const std::string value(reinterpret_cast<const char*>(data + at), valueLength);
        at += valueLength;
        if (kind == 4)
            db.Put("voxelSize", value);
        else
            db.Put(std::string("default::") + k_prefixes[kind] + key, value);
    }
    SWCManager manager;
    manager.InjectDB(db);
    const ProjectIO::CoordinateFrame frame(glm::vec3(0.5f, 1.0f, 2.0f), glm::vec3(64.0f));
    const std::filesystem::path out = Folder() / "out";
    manager.DumpSWC(out / "tree.swc", frame, "fuzz");
    manager.DumpCSV(out / "tree.csv", frame);
    manager.DumpHOC(out / "tree.hoc", frame, "fuzz");
    manager.DumpPositionsCSV(out / "positions.csv", frame);
    manager.DumpAdjListCSV(out / "adjacency.csv");
    const std::vector<SWCP::Vertex> vertices = manager.GetGraph().vertices;
    for (size_t i = 0; i < vertices.size() && i < 4; ++i) manager.DeletePoint(vertices[(i * 7) % vertices.size()].id);
    manager.RecomputeComponents();
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    return 0;
}
