// Binary glTF files from outside: arbitrary bytes as a .glb file. Whatever parses must
// give indices within the positions and arrays of matching lengths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "meshes/meshset/meshfileloaders.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    MeshFileLoaders::Geometry g;
    std::string why;
    std::vector<MeshFileLoaders::EmbeddedImage> images;
    if (!MeshFileLoaders::ParseGLB(data, size, g, images, why)) return 0;
    for (uint32_t index : g.indices)
        if (index >= g.positions.size()) std::abort();
    if (g.hasTexCoords && g.texCoords.size() != g.positions.size()) std::abort();
    if (g.hasColours && g.colours.size() != 3 * g.positions.size()) std::abort();
    if (!g.materials.empty() && g.materials.size() != g.positions.size()) std::abort();
    return 0;
}
