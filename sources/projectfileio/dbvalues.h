#pragma once
// The record shapes that several owners share in the metadata database. Field order is
// byte order; nothing in a stored value tells its shape.
#include <array>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "kzframework/kzfilesystem/kzfilehandle.h"

namespace ProjectIO {

// Two corners, six floats.
struct Box {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
};

// A region of interest: its id and its two corners.
struct RoiMeta {
    int32_t id = 0;
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
};

bool Write(const KZ::FileHandle& file, const Box& x);
bool Read(const KZ::FileHandle& file, Box& x);
bool Write(const KZ::FileHandle& file, const RoiMeta& x);
bool Read(const KZ::FileHandle& file, RoiMeta& x);
}  // namespace ProjectIO

// The geometry record of a surface mesh ("meshes::NAME"): the vertex array and the index array,
// each one LZ4 block with its uncompressed size, then the box (minimum x, y, z, maximum x, y, z).
// The fields as stored are outside input: the mesh records' decoder checks them.
struct MeshRecord {
    std::vector<uint8_t> vertexBlob;
    int32_t vertexBytes = 0;
    int32_t floatsPerVertex = 4;
    std::vector<uint8_t> indexBlob;
    int32_t indexBytes = 0;
    int32_t bytesPerIndex = 2;
    std::array<float, 6> box{};
};

// The material record of a textured mesh ("meshMaterials::NAME"): the texture's raster type and
// size, its blob (int32 compressed length or -1 for raw bytes, int32 raw length, the bytes) and
// a list of three-float entries.
struct MaterialRecord {
    int32_t dataType = 0;
    std::array<int32_t, 3> size{};
    std::vector<uint8_t> textureBlob;
    std::vector<glm::vec3> entries;
};

bool Write(const KZ::FileHandle& file, const MeshRecord& x);
bool Read(const KZ::FileHandle& file, MeshRecord& x);
bool Write(const KZ::FileHandle& file, const MaterialRecord& x);
bool Read(const KZ::FileHandle& file, MaterialRecord& x);
