// Avatar files from a URL a peer announced: arbitrary bytes as a .glb file. A model that passes
// the checks is walked the way the draw walks it; every range it reads must lie inside its
// buffer view, and sparse values are written inside theirs.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "avatarmanager/avatarglbreader.h"
#include "avatarmanager/avatarmodelcheck.h"
#include "fuzzsupport.h"

namespace {

void CheckRange(const Avatar::Model& m, int accessorIndex) {
    if (accessorIndex < 0 || size_t(accessorIndex) >= m.accessors.size()) std::abort();
    const Avatar::Accessor& a = m.accessors[size_t(accessorIndex)];
    if (a.bufferView < 0 || size_t(a.bufferView) >= m.bufferViews.size()) std::abort();
    const Avatar::BufferView& v = m.bufferViews[size_t(a.bufferView)];
    const size_t element = size_t(a.components) * size_t(Avatar::ComponentSize(a.componentType));
    const size_t stride = v.byteStride > 0 ? size_t(v.byteStride) : element;
    if (a.count && a.byteOffset + (a.count - 1) * stride + element > v.bytes.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    Avatar::Model model;
    std::string warn, err;
    if (!Avatar::ReadGlb(data, size, model, warn, err) || !Avatar::CheckModel(model, err)) return 0;
    Avatar::ApplySparseValues(model);
    for (const Avatar::Mesh& mesh : model.meshes) {
        if (mesh.primitives.empty() || mesh.primitives[0].indices < 0) continue;
        const Avatar::Primitive& p = mesh.primitives[0];
        CheckRange(model, p.indices);
        for (const auto& [name, accessor] : p.attributes) CheckRange(model, accessor);
        for (const auto& target : p.targets)
            if (auto position = target.find("POSITION"); position != target.end()) CheckRange(model, position->second);
        if (p.material >= 0 && size_t(p.material) >= model.materials.size()) std::abort();
    }
    for (const Avatar::Image& image : model.images)
        if (image.pixels.size() != size_t(image.width) * size_t(image.height) * size_t(image.component) * size_t(image.bits / 8))
            std::abort();
    return 0;
}
