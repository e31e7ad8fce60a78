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

// The mesh manager's stored mesh; the meaning of the fields is the mesh manager's.
struct MeshDataRecord {
    std::vector<uint8_t> bytesA;
    std::array<int32_t, 2> valuesA{};
    std::vector<uint8_t> bytesB;
    std::array<int32_t, 2> valuesB{};
    std::array<float, 6> floats{};
};

// The mesh manager's stored material: texture type, size and bytes, then a vector list.
struct MeshMaterialRecord {
    int32_t dataType = 0;
    std::array<int32_t, 3> size{};
    std::vector<uint8_t> textureBytes;
    std::vector<glm::vec3> vectors;
};

bool Write(const KZ::FileHandle& file, const Box& x);
bool Read(const KZ::FileHandle& file, Box& x);
bool Write(const KZ::FileHandle& file, const RoiMeta& x);
bool Read(const KZ::FileHandle& file, RoiMeta& x);
bool Write(const KZ::FileHandle& file, const MeshDataRecord& x);
bool Read(const KZ::FileHandle& file, MeshDataRecord& x);
bool Write(const KZ::FileHandle& file, const MeshMaterialRecord& x);
bool Read(const KZ::FileHandle& file, MeshMaterialRecord& x);

}  // namespace ProjectIO
