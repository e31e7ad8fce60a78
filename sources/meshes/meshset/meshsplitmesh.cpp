// The cut and the join on surface meshes: their CPU arrays viewed, the results moved in.
#include "meshes/meshset/meshsplit.h"

#include <algorithm>

#include "meshes/meshset/surfacemesh.h"

namespace MeshSplit {

// The view borrows the mesh's arrays instead of copying them, so it holds only until the mesh's
// vectors are changed, released or destroyed.
MeshView ViewOf(const SurfaceMesh& mesh) {
    MeshView view;
    view.vertices = mesh.GetVertices().data();
    view.floatCount = mesh.GetVertices().size();
    // A negative count is taken as 0, since cast straight to size_t it would become an enormous
    // one.
    view.vertexCount = size_t(std::max(mesh.GetVertexCount(), 0));
    view.floatsPerVertex = mesh.GetFloatsPerVertex();
    view.indexCount = size_t(std::max(mesh.GetIndexCount(), 0));
    // An index array shorter than the count does not hold together.
    if (!mesh.GetIndices32().empty()) {
        view.indices32 = mesh.GetIndices32().data();
        view.complete = mesh.GetIndices32().size() >= view.indexCount;
    } else if (!mesh.GetIndices16().empty()) {
        view.indices16 = mesh.GetIndices16().data();
        view.complete = mesh.GetIndices16().size() >= view.indexCount;
    }
    view.boxMin = mesh.GetBoxMin();
    view.boxMax = mesh.GetBoxMax();
    return view;
}

// Takes the part's arrays without copying. A part without any indices takes the 16-bit path, which
// leaves both of the mesh's index arrays empty. The pick structure is not touched here.
void Store(MeshPart&& part, SurfaceMesh& mesh) {
    if (!part.indices32.empty())
        mesh.SetIndices32(std::move(part.indices32));
    else
        mesh.SetIndices16(std::move(part.indices16));
    mesh.SetVertices(std::move(part.vertices), part.floatsPerVertex);
    mesh.SetBoundingBox(part.boxMin, part.boxMax);
}

bool SplitMesh(const SurfaceMesh& source, const SplitPlane& plane, SurfaceMesh& positive, SurfaceMesh& negative) {
    MeshPart a, b;
    const bool ok = Split(ViewOf(source), plane, a, b);
    // Both targets are overwritten whatever Split answered, so only the returned flag tells
    // whether they hold a cut. The views are no longer used at this point, so the source may
    // itself be one of the targets.
    Store(std::move(a), positive);
    Store(std::move(b), negative);
    return ok;
}

bool MergeMeshes(SurfaceMesh& merged, const SurfaceMesh& first, const SurfaceMesh& second) {
    MeshPart part;
    const bool ok = Merge(ViewOf(first), ViewOf(second), part);
    Store(std::move(part), merged);
    return ok;
}

}  // namespace MeshSplit
