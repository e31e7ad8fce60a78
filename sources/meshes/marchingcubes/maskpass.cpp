/*
 * Runs a compute program over one block of voxels and writes the resulting mask back into the same
 * raster. CanRunMaskPass gates the work, MaskPassRange turns clip flags and a relative region into
 * voxel limits, and RunMaskPass takes those limits, uploads the raster twice (as output image and
 * as sampled input), dispatches and reads the image back. The GL calls need a current context on
 * the calling thread. The raster changes only in the read-back at the end, so a refusal before
 * that leaves it as it was.
 */
#include "meshes/marchingcubes/maskpass.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include "configsettings/configmanager.h"
#include "volume/octreedriver/voxeltexture.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "rendering/kzshader/kzprogramuniforms.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kztexture/kzglcontext.h"

namespace MarchingCubes {

namespace {

bool Refuse(const char* why) {
    Print(LogError, "Mask pass: %s", why);
    return false;
}

// Leaves no error of ours for the next GL user; true when none was raised.
bool ClearGLErrors() {
    // Errors are drained one per call; the cap of 16 ends the loop even if the driver keeps
    // reporting one, as it can without a usable context.
    bool clean = true;
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) clean = false;
    return clean;
}

}  // namespace

bool CanRunMaskPass(std::string* why) {
    // The context test must come first, since the version query needs a current context. `why` is
    // written only on failure and may be null.
    if (KZ::HasCurrentGLContext() && epoxy_gl_version() >= 45) return true;
    if (why) *why = "the GPU mask pass needs OpenGL 4.5 (compute shaders, image load/store, texture read-back)";
    return false;
}

// Limits are inclusive voxel indices, with -1 on a side whose flag is unset. With 64 voxels, a
// region from 0.25 to 0.51 gives floor(16) = 16 and ceil(32.64) - 1 = 32, so partly covered voxels
// count.
VoxelRange MaskPassRange(const BlockClipFlags& flags, const Box& relativeRegion, const glm::ivec3& size) {
    VoxelRange range{};
    for (int i = 0; i < 3; ++i) {
        const float n = float(size[i]);
        range[size_t(i)] = flags[size_t(i)] ? int32_t(std::floor(relativeRegion.min[i] * n)) : -1;
        // The clamp keeps a flagged upper side apart from an unflagged one: a maximum of 0 would
        // otherwise give -1.
        range[size_t(3 + i)] =
            flags[size_t(3 + i)] ? std::max(0, int32_t(std::ceil(relativeRegion.max[i] * n)) - 1) : -1;
    }
    return range;
}

bool RunMaskPass(Raster& raster, KZ::Shader& program, VoxelTexture& maskTexture, const VoxelRange& range,
                 const Box& region, const Box& blockBox, int channel, int bytesPerChannel, bool splitByLabel,
                 bool cullOnly, bool maskType) {
    std::string why;
    if (!CanRunMaskPass(&why)) return Refuse(why.c_str());
    const glm::ivec3 size = raster.GetSize();
    const int bytesPerVoxel = int(raster.GetBytesPerVoxel());
    if (!raster.Valid() || size.x < 1 || size.y < 1 || size.z < 1 || bytesPerVoxel < 1)
        return Refuse("the block holds no voxels");
    // Channels are numbered from zero in units of bytesPerChannel: 4 bytes per voxel at 2 per
    // channel allow 0 and 1.
    if (bytesPerChannel < 1 || bytesPerVoxel % bytesPerChannel != 0 || channel < 0 ||
        channel >= bytesPerVoxel / bytesPerChannel)
        return Refuse("the channel is not one of the block's");
    if (splitByLabel && bytesPerVoxel != 2) return Refuse("labels need a block of two bytes per voxel");
    if (!program.IsLinked()) return Refuse("the mask program is not built");
    const glm::vec3 extent = region.max - region.min;
    // Written as a negated test so that NaN is refused too; a zero extent would leave the region
    // matrix without an inverse.
    if (!(extent.x > 0.0f && extent.y > 0.0f && extent.z > 0.0f) || !std::isfinite(extent.x + extent.y + extent.z))
        return Refuse("the region has no extent");
    GLint limit = 0;
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &limit);
    // The byte form spends one texel per byte, so 64 voxels of 2 bytes need a width of 128.
    const int imageWidth = splitByLabel ? size.x : size.x * bytesPerVoxel;
    if (imageWidth > limit || size.y > limit || size.z > limit) return Refuse("the block is larger than a 3D texture");
    // Drops errors left by earlier GL code, so that the checks below report only this pass.
    ClearGLErrors();

    // The inverse maps volume coordinates into the region's own unit cube.
    const glm::mat4 regionTransform = glm::scale(glm::translate(glm::mat4(1.0f), region.min), extent);
    // For a region from 0.25 to 0.75 on an axis, coordinate 0.5 maps to (0.5 - 0.25) / 0.5 = 0.5.
    const glm::mat4 inverseRegion = glm::inverse(regionTransform);

    maskTexture.Bind(k_maskPassMaskUnit);

    // The image starts as the raster itself, so the bytes the program does not write (other
    // channels of the byte form) come back unchanged.
    VoxelTexture image;
    int imageUnit = k_maskPassByteImageUnit;
    GLenum imageFormat = GL_R8;
    if (splitByLabel) {
        // Written through an R16 view: the texture must hold unsigned 16-bit texels, also
        // when the block arrives as half floats.
        Raster asLabels = raster;
        if (asLabels.GetDataType() == Raster::RHF) asLabels.SetDataType(Raster::R16);
        image.Create();
        image.Upload(asLabels);
        imageUnit = k_maskPassLabelImageUnit;
        imageFormat = GL_R16;
    } else {
        image.UploadBytes(raster);
    }
    // Bound as layered, so that the program can reach every z slice and not just one.
    glBindImageTexture(GLuint(imageUnit), image.GetID(), 0, GL_TRUE, 0, GL_WRITE_ONLY, imageFormat);

    VoxelTexture voxels;
    voxels.Create();
    voxels.Upload(raster);
    voxels.Bind(k_maskPassVoxelUnit);

    program.Use();
    const KZ::ProgramUniforms u(program);
    u.Mat4("u_roiITransform", inverseRegion);
    u.IVec3("u_rasterSize", size);
    u.Int("u_channelCount", bytesPerVoxel / bytesPerChannel);
    u.Vec3("u_bbMin", blockBox.min);
    u.Vec3("u_bbMax", blockBox.max);
    u.IVec3("u_rangeMin", glm::ivec3(range[0], range[1], range[2]));
    u.IVec3("u_rangeMax", glm::ivec3(range[3], range[4], range[5]));
    // No colormap is bound here: the program samples whatever the caller left on that unit.
    u.Int("u_colormap", k_maskPassColormapUnit);
    u.Int("u_mask", k_maskPassMaskUnit);
    u.Int("u_voxels", k_maskPassVoxelUnit);
    u.Float("u_positiveMask", ConfigManager::GetBoolVariable("positiveMask") ? 1.0f : 0.0f);
    u.Int("u_channel", channel);
    u.Int("u_bpChn", bytesPerChannel);
    u.Int("u_splitByID", splitByLabel ? 1 : 0);
    u.Int("u_cullOnly", cullOnly ? 1 : 0);
    u.Float("u_maskType", maskType ? 1.0f : 0.0f);
    // Labels read from the voxels themselves: normalised integers count in steps of 1/65535,
    // half floats hold the label's own value.
    u.Float("u_labelScale", raster.GetDataType() == Raster::RHF ? 1.0f : 65535.0f);

    // Rounded up to groups of four voxels, so a remainder is still covered: 65 voxels take 17
    // groups.
    glDispatchCompute(GLuint((size.x + 3) / 4), GLuint((size.y + 3) / 4), GLuint((size.z + 3) / 4));
    // The texture update bit makes the image writes visible to the glGetTextureImage call below.
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);

    // Unbound before the error check, so that a failed dispatch releases these units too.
    maskTexture.Unbind();
    voxels.Unbind();
    glBindImageTexture(GLuint(imageUnit), 0, 0, GL_TRUE, 0, GL_WRITE_ONLY, imageFormat);
    if (!ClearGLErrors()) return Refuse("the compute dispatch raised a GL error");

    // Rows come back padded to 4 bytes: the raster's own layout.
    GLint previousPack = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &previousPack);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Retyped only now, because the voxel upload and u_labelScale above depend on the half-float
    // type. From here the buffer receives integer labels.
    if (splitByLabel && raster.GetDataType() == Raster::RHF) raster.SetDataType(Raster::R16);
    glGetTextureImage(image.GetID(), 0, GL_RED, splitByLabel ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE,
                      GLsizei(raster.GetDataSize()), raster.GetBuffer().get());
    // Restored ahead of the error check, so a failed read-back does not leave the pack alignment
    // changed.
    glPixelStorei(GL_PACK_ALIGNMENT, previousPack);
    if (!ClearGLErrors()) return Refuse("the mask could not be read back");
    return true;
}

}  // namespace MarchingCubes
