// Imports arbitrary bytes as each kind of annotation file (counting points, onion series,
// traces, measurements, skeletons (SWC and HOC), multivariate data, mesh review) into a scratch project.
// The first byte picks the importer; the rest is the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzzsupport.h"
#include "projectfileio/projectmeta.h"

namespace {

// A ProjectMeta with only what the importers are given here: an open database, a "default"
// directory and a coordinate frame. It fills the inherited accessor itself instead of opening an
// existing project.
class ScratchProject : public ProjectIO::ProjectMeta {
public:
    explicit ScratchProject(const std::filesystem::path& folder) {
        // Starts from an empty database even if an earlier process left a folder of the same name.
        std::filesystem::remove_all(folder);
        m_dbAccessor.SetPath(folder.wstring());
        m_dbAccessor.Open({true, true});
        m_dbAccessor.AddDirectory("default");
        // The same voxel size as the coordinate frame below, so the stored value and the frame
        // agree.
        m_dbAccessor.WriteValue("voxelSize", glm::vec3(0.5f, 1.0f, 2.0f));
        CoordinateFrameFor(*this);
    }
    std::string GetProjectName() override { return "fuzz"; }

private:
    static void CoordinateFrameFor(ScratchProject& project) {
        // The extent of 64 is also what the two Vaa3D importers are passed.
        ProjectIO::CoordinateFrame frame(glm::vec3(0.5f, 1.0f, 2.0f), glm::vec3(64.0f));
        frame.SetOrigin(ProjectIO::CoordinateFrame::BottomLeft);
        project.SetCoordinateFrame(frame);
    }
};

// The process id keeps fuzzers running side by side out of each other's database and input file.
const std::filesystem::path& Folder() {
    static const std::filesystem::path s_folder =
        std::filesystem::temp_directory_path() / ("qvistor-fuzz-annotations-" + std::to_string(getpid()));
    return s_folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    // Built on the first call and kept for the life of the process. Imports therefore pile up in
    // one database, and an input can meet what earlier ones stored.
    static ScratchProject* s_project = [] {
        std::filesystem::create_directories(Folder());
        return new ScratchProject(Folder() / "db");
    }();
    if (size == 0) return 0;
    const std::string path = (Folder() / "input").string();
    {
        // The inner block closes the stream, so the bytes are on file before an importer opens the
        // path. Truncating removes the tail of a longer previous input.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    ScratchProject& p = *s_project;
    // The remainder runs from 0 to 12 and each value has a case, so no default is needed. A first
    // byte of 30 gives 4, the trace CSV importer.
    switch (data[0] % 13) {
        case 0: p.ImportCountCSV("default", path); break;
        case 1: p.ImportCountJSON("default", path); break;
        case 2: p.ImportCountCSVFromVaa3D("default", path, glm::vec3(64.0f)); break;
        case 3: p.ImportOnionSeriesCSV("default", path); break;
        case 4: p.ImportTraceCSV("default", path); break;
        case 5: p.ImportTraceJSON("default", path); break;
        case 6: p.ImportMeasurementCSV("default", path); break;
        case 7: p.ImportMeasurementJSON("default", path); break;
        case 8: p.ImportSkeletonSWC("default", {path}); break;
        case 9: p.ImportSkeletonSWCFromVaa3D("default", path, glm::vec3(64.0f)); break;
        case 10: p.ImportMultivariateDataCSV("default", path); break;
        case 11: p.ImportMeshReviewJSON("default", path); break;
        case 12: p.ImportSkeletonHOC("default", {path}); break;
    }
    // What was imported must export again.
    if (data[0] % 13 < 3) p.ExportCountJSON("default", path + ".out");
    // Both trace importers end in the CSV export. It runs even when the import took nothing, so it
    // also covers whatever earlier inputs left in the project.
    if (data[0] % 13 == 4 || data[0] % 13 == 5) p.ExportTraceCSV("default", path + ".out");
    return 0;
}
