#pragma once
// The OpenGL steps the counting passes share: programs by file name, image bindings,
// dispatches in work groups of 4 x 4 x 4 with the one barrier between passes, textures sized
// by an empty raster, and read-backs into rasters. Frame thread only.
#include <memory>

#include <glm/vec3.hpp>

#include "voxels/raster.h"

class VoxelTexture;
namespace KZ {
class Shader;
}

namespace ComputeStage {

// Image access and formats, as in the GL (kept out of the header's includes).
enum class Access { ReadOnly, WriteOnly };
enum class Format { R8, RGBA8, RGBA16 };

// The program built from "shaders/NAME" made current; null (logged) when it did not build.
KZ::Shader* UseProgram(const char* file);
void BindImage(int unit, const VoxelTexture& texture, Access access, Format format);
void UnbindImage(int unit);
// Work groups covering `size` voxels with groups of 4 on every axis.
glm::ivec3 GroupsFor(const glm::ivec3& size);
// Dispatches (nothing for an empty group count) and waits for image writes to be visible.
void Dispatch(const glm::ivec3& groups);
// A new texture holding an empty raster of the type and size.
std::shared_ptr<VoxelTexture> MakeTexture(Raster::DataType type, const glm::ivec3& size);
// The texture's level 0 into the raster of its size and type; false when they differ.
bool ReadBack(const VoxelTexture& texture, Raster& raster);

}  // namespace ComputeStage
