// STEP files: OpenCASCADE reads and triangulates them in a module opened on the first STEP
// import; every triangle gets its own three vertices.
#include <string>
#include <vector>

#include "meshes/meshset/meshfileloaders.h"
#include "kzframework/kzassert.h"
#include "platform/lazylibrary.h"

// Declared for its type only: LoadSTEP looks the function up at run time and does not link to it.
// The vector and strings cross the module border as C++ objects, so both sides need the same
// standard library.
extern "C" int QvReadStepTriangles(const char* path, std::vector<float>* corners, std::string* why);

namespace MeshFileLoaders {

namespace {

Platform::ModuleEntry s_stepReader(QV_STEP_MODULE, "QvReadStepTriangles");

}  // namespace

bool LoadSTEP(const std::string& path, const std::string& name, ProjectIO::DBAccessor& db) {
    std::string why;
    const auto read = s_stepReader.As<decltype(&QvReadStepTriangles)>(&why);
    if (!read) {
        Print(LogWarning, "Failed loading the stp file. STEP files cannot be read here: %s", why.c_str());
        return false;
    }
    std::vector<float> corners;
    // Status 2 is told apart from the other failures before the general test for non-zero, which
    // would otherwise catch it as well.
    const int status = read(path.c_str(), &corners, &why);
    if (status == 2) {
        Print(LogInfo, "No triangulation on the shape");
        return false;
    }
    if (status != 0) {
        Print(LogInfo, "Failed loading the stp file.");
        Print(LogInfo, "%s: %s", name.c_str(), why.c_str());
        return false;
    }
    Geometry g;
    // Two triangles arrive as 18 floats and become 6 vertices with the indices 0 to 5; corners
    // shared between triangles are not merged.
    const size_t vertices = corners.size() / 3;
    g.positions.resize(vertices);
    g.indices.resize(vertices);
    for (size_t v = 0; v < vertices; ++v) {
        g.positions[v] = {corners[3 * v], corners[3 * v + 1], corners[3 * v + 2]};
        g.indices[v] = static_cast<uint32_t>(v);
    }
    return Store(name, g, db);
}

}  // namespace MeshFileLoaders
