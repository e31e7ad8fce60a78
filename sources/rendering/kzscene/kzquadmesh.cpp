/*
 * Fills a mesh with one textured rectangle, placed by offset and size within a unit square that
 * spans the whole clip-space range, and uploads it at once.
 */
#include "rendering/kzscene/kzvertexbuffer.h"

#include <cstring>

#include "rendering/kzscene/kzmesh.h"

namespace KZ {

void VertexBuffer::InitQuad(Mesh& mesh, const float offset[2], const float size[2], bool firstRowOnTop) {
    static const float k_corners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    float vertices[4][5];
    for (int i = 0; i < 4; ++i) {
        // Maps 0..1 to -1..1: offset 0.25 with size 0.5 puts the corners at -0.5 and 0.5.
        vertices[i][0] = (offset[0] + k_corners[i][0] * size[0]) * 2.0f - 1.0f;
        vertices[i][1] = (offset[1] + k_corners[i][1] * size[1]) * 2.0f - 1.0f;
        vertices[i][2] = 0.0f;
        vertices[i][3] = k_corners[i][0];
        // With firstRowOnTop the corners at y 0 get v = 1 and those at y 1 get v = 0.
        vertices[i][4] = firstRowOnTop ? 1.0f - k_corners[i][1] : k_corners[i][1];
    }
    mesh.m_rawVertices.resize(sizeof(vertices));
    std::memcpy(mesh.m_rawVertices.data(), vertices, sizeof(vertices));
    mesh.m_rawShortIndices = {0, 1, 2, 0, 2, 3};
    mesh.m_rawIntIndices.clear();
    mesh.m_verticesCount = 4;
    mesh.m_indicesCount = 6;
    mesh.m_stride = 5 * sizeof(float);
    mesh.m_posOffset = 0;
    mesh.m_uvOffset = 3 * sizeof(float);
    mesh.Upload(true, true);
}

}  // namespace KZ
