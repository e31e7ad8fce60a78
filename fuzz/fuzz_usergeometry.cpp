// User-geometry texts as peers send them, replayed into a renderer: whatever is added must
// leave every index of every list on a vertex, with finite positions.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzzsupport.h"
#include "geometryrenderer/geometryrenderer.h"
#include "multiplayer/usergeometrysync.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    GeometryRenderer renderer(0);
    UserGeometrySync sync(&renderer);
    sync.ParseUserGeometry(std::string(reinterpret_cast<const char*>(data), size));
    const size_t count = renderer.GetVertices().size();
    for (const auto* list : {&renderer.GetLineIndices(), &renderer.GetPointIndices(), &renderer.GetCylinderIndices(),
                             &renderer.GetSphereIndices()})
        for (uint32_t index : *list)
            if (index >= count) std::abort();
    for (const GeometryVertex& v : renderer.GetVertices())
        if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y) || !std::isfinite(v.position.z) ||
            !std::isfinite(v.size))
            std::abort();
    // What was replayed goes out again as a text the same parser reads.
    sync.AppendPendingVertices();
    return 0;
}
