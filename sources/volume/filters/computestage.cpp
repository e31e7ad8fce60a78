/*
 * Wraps the GL calls of a compute pass over voxel textures. A pass makes a program current, binds
 * its images, dispatches enough groups to cover its voxels and reads the result back into a
 * raster. The functions keep no state of their own but change the context's current program and
 * image bindings, so they depend on being called in that order.
 */
#include "volume/filters/computestage.h"

#include <epoxy/gl.h>

#include "volume/octreedriver/voxeltexture.h"
#include "kzframework/kzassert.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"

namespace ComputeStage {
namespace {

GLenum GLFormat(Format format) {
    switch (format) {
        case Format::R8: return GL_R8;
        case Format::RGBA8: return GL_RGBA8;
        case Format::RGBA16: return GL_RGBA16;
    }
    return GL_R8;
}

struct Transfer {
    GLenum format, type;
};

// Returns false for a raster type without a matching pixel transfer, which makes ReadBack refuse
// it.
bool TransferOf(Raster::DataType type, Transfer& transfer) {
    switch (type) {
        case Raster::R8: transfer = {GL_RED, GL_UNSIGNED_BYTE}; return true;
        case Raster::RGBA8: transfer = {GL_RGBA, GL_UNSIGNED_BYTE}; return true;
        case Raster::RGBA16: transfer = {GL_RGBA, GL_UNSIGNED_SHORT}; return true;
        default: return false;
    }
}

}  // namespace

KZ::Shader* UseProgram(const char* file) {
    KZ::Shader* program = KZ::ShaderManager::GetInstance().GetComputeShader(file);
    // On failure the previously current program stays in use, so callers must check for null
    // before they dispatch.
    if (!program || program->GetProgramID() == KZ::Shader::k_noProgram || !program->IsLinked()) {
        Print(LogError, "The counting program %s did not build", file);
        return nullptr;
    }
    program->Use();
    return program;
}

void BindImage(int unit, const VoxelTexture& texture, Access access, Format format) {
    // Binds level 0 as layered, which gives the shader the whole volume instead of a single slice.
    glBindImageTexture(GLuint(unit), texture.GetID(), 0, GL_TRUE, 0,
                       access == Access::ReadOnly ? GL_READ_ONLY : GL_WRITE_ONLY, GLFormat(format));
}

void UnbindImage(int unit) { glBindImageTexture(GLuint(unit), 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R8); }

// Rounds up: (5, 8, 1) gives (2, 2, 1). The last group can reach past the size, and a size of 0
// gives 0 groups, which Dispatch skips.
glm::ivec3 GroupsFor(const glm::ivec3& size) { return (size + 3) / 4; }

void Dispatch(const glm::ivec3& groups) {
    if (groups.x > 0 && groups.y > 0 && groups.z > 0) glDispatchCompute(GLuint(groups.x), GLuint(groups.y), GLuint(groups.z));
    // The first bit orders image writes before later image access, the second before texture
    // transfers such as the one in ReadBack.
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);
}

std::shared_ptr<VoxelTexture> MakeTexture(Raster::DataType type, const glm::ivec3& size) {
    auto texture = std::make_shared<VoxelTexture>();
    texture->Create();
    texture->Upload(Raster::ConstructEmpty(type, size));
    return texture;
}

bool ReadBack(const VoxelTexture& texture, Raster& raster) {
    Transfer transfer{};
    // Checked before GL writes into the raster's memory, since the transfer covers the texture's
    // full level.
    if (!raster.Valid() || texture.GetSize() != raster.GetSize() || !TransferOf(raster.GetDataType(), transfer)) {
        QVWARN("A counting pass's result does not fit its raster");
        return false;
    }
    GLint previous = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &previous);
    // A one-channel row 5 voxels wide therefore takes 8 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);  // raster scan lines are padded to 4 bytes
    glGetTextureImage(texture.GetID(), 0, transfer.format, transfer.type, GLsizei(raster.GetDataSize()),
                      raster.GetScanLinePtr(0, 0));
    glPixelStorei(GL_PACK_ALIGNMENT, previous);
    return true;
}

}  // namespace ComputeStage
