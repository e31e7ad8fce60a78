#pragma once
// The volume renderer's 3D texture record: the voxel size of the data last uploaded and a
// shared GL texture. Copies share the texture. A texture made by Create holds a 4x4x4
// placeholder; it is valid once it holds anything of another size.
// Frame thread only (it talks to the current OpenGL context).
#include <cstdint>
#include <memory>

#include <glm/vec3.hpp>

class Raster;

namespace KZ {
class Texture3D;
}

class VoxelTexture {
public:
    // A new GL texture holding the placeholder.
    void Create();
    // The raster's voxels with the format of its data type; rows padded to 4 bytes.
    // Filters follow "interpolateVoxels"; wrap is clamp-to-edge. An invalid raster is refused
    // (logged) and leaves the texture as it was.
    void Upload(const Raster& raster);
    // The raster's bytes as an 8-bit single-channel texture (x = row length in bytes), for
    // code that reads any voxel type byte by byte. Nearest filtering.
    void UploadBytes(const Raster& raster);
    // Back to the placeholder (the GL texture object stays).
    void Clear();
    void Bind(int unit);
    void Unbind();

    // GL name, 0 before Create.
    uint32_t GetID() const;
    glm::ivec3 GetSize() const { return m_size; }
    // Decided by size alone: a 4x4x4 upload counts as the placeholder.
    bool IsValid() const;
    const std::shared_ptr<KZ::Texture3D>& GetTexture() const { return m_texture; }

private:
    glm::ivec3 m_size{0, 0, 0};
    std::shared_ptr<KZ::Texture3D> m_texture;
};
