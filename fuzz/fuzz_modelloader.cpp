// Reads arbitrary bytes as a ".bdae" model file. Whatever loads must be self-consistent:
// every mesh's arrays match its counts, every index is below the vertex count and every
// attribute lies inside one vertex, so upload and drawing never read outside them.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzzsupport.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "rendering/kzscene/kzmesh.h"
#include "rendering/kzscene/kzmodelloader.h"
#include "rendering/kzscene/kzscenenode.h"

namespace {

void CheckMesh(const KZ::Mesh& mesh) {
    if (mesh.m_verticesCount < 0 || mesh.m_indicesCount < 0 || mesh.m_stride < 0) abort();
    if (mesh.m_rawVertices.size() != static_cast<size_t>(mesh.m_verticesCount) * static_cast<size_t>(mesh.m_stride))
        abort();
    const size_t indices = mesh.m_rawIntIndices.size() + mesh.m_rawShortIndices.size();
    if (indices != static_cast<size_t>(mesh.m_indicesCount)) abort();
    for (uint32_t i : mesh.m_rawIntIndices)
        if (i >= static_cast<uint32_t>(mesh.m_verticesCount)) abort();
    for (uint16_t i : mesh.m_rawShortIndices)
        if (i >= mesh.m_verticesCount) abort();
    for (int32_t offset : {mesh.m_posOffset, mesh.m_normalOffset, mesh.m_colorOffset, mesh.m_uvOffset,
                           mesh.m_uv2Offset, mesh.m_alphaOffset})
        if (offset != -1 && (offset < 0 || offset >= mesh.m_stride)) abort();
}

void Walk(KZ::SceneNode* node, int depth) {
    if (depth > 1000) abort();
    for (const KZ::RenderProxy& proxy : node->m_renderProxies)
        if (proxy.GetMesh()) CheckMesh(*proxy.GetMesh());
    for (int i = 0; i < node->GetChildCount(); ++i) {
        KZ::SceneNode* child = node->GetChild(i);
        if (child->GetParent() != node) abort();
        Walk(child, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    KZ::FileHandle file(std::make_shared<KZ::MemoryFile>(data, size), "fuzz.bdae");
    KZ::ModelLoader loader;
    std::unique_ptr<KZ::SceneNode> root = loader.Load(file, false);
    if (root) Walk(root.get(), 0);
    return 0;
}
