/*
 * Turns a thresholded image into encoded distances in three stages of compute dispatches: seeding,
 * flooding and encoding. Apply floods nearest-seed data back and forth between two temporary RGBA8
 * textures, using the steps from Strides, and then overwrites the texture and raster it was given.
 * A second Apply therefore needs a fresh image, or it would take distances for the image.
 */
#include "volume/filters/distancefieldfilter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <glm/common.hpp>

#include "volume/filters/computestage.h"
#include "volume/octreedriver/voxeltexture.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "rendering/kzshader/kzprogramuniforms.h"

namespace {
constexpr int k_samplerUnit = 6;
constexpr int k_maskUnit = 1;
constexpr int k_seedUnit = 2;
}  // namespace

void DistanceFieldFilter::Release() {
    m_texture.reset();
    m_raster.reset();
}

// An axis already at 1 stays there, since (1 + 1) / 2 is 1, while longer axes go on halving. A
// size of (5, 3, 1) gives (3, 2, 1), (2, 1, 1), (1, 1, 1); a size of (1, 1, 1) gives no strides.
std::vector<glm::ivec3> DistanceFieldFilter::Strides(const glm::ivec3& size) {
    std::vector<glm::ivec3> strides;
    glm::ivec3 stride = size;
    while (stride.x + stride.y + stride.z > 3) {
        stride = (stride + 1) / 2;
        strides.push_back(stride);
    }
    return strides;
}

int DistanceFieldFilter::EncodeDistance(float distance) {
    // Written as a negation so that NaN also gives 0, like zero and negative distances.
    if (!(distance > 0.0f)) return 0;
    // Both branches meet at 128 for a distance of 2. 1.5 gives 96, 3 gives 144, and from about
    // 9.91 on the result is 255.
    const float value = distance < 2.0f ? 64.0f * distance : 128.0f + 16.0f * (distance - 2.0f);
    return int(std::min(std::floor(value + 0.5f), 255.0f));
}

std::shared_ptr<Raster> DistanceFieldFilter::Apply() {
    if (!m_texture || !m_raster || !m_raster->Valid() || m_texture->GetSize() != m_raster->GetSize()) {
        QVWARN("The counting distance field has no image to work on");
        return nullptr;
    }
    const glm::ivec3 size = m_raster->GetSize();
    const glm::ivec3 groups = ComputeStage::GroupsFor(size);

    // Seeds: every background voxel knows itself as its nearest background voxel.
    std::shared_ptr<VoxelTexture> src = ComputeStage::MakeTexture(Raster::RGBA8, size);
    ComputeStage::BindImage(k_maskUnit, *m_texture, ComputeStage::Access::ReadOnly, ComputeStage::Format::R8);
    ComputeStage::BindImage(k_seedUnit, *src, ComputeStage::Access::WriteOnly, ComputeStage::Format::RGBA8);
    KZ::Shader* process = ComputeStage::UseProgram("ProcessDF.cs");
    if (!process) return nullptr;
    {
        const KZ::ProgramUniforms uniforms(*process);
        uniforms.IVec3("u_resultSize", size);
        uniforms.Float("u_threshold", m_threshold);
        uniforms.Int("u_preProcess", 1);
    }
    ComputeStage::Dispatch(groups);

    // Jump flooding with halving strides.
    std::shared_ptr<VoxelTexture> dst = ComputeStage::MakeTexture(Raster::RGBA8, size);
    KZ::Shader* flood = ComputeStage::UseProgram("DistanceField.cs");
    if (!flood) return nullptr;
    {
        const KZ::ProgramUniforms uniforms(*flood);
        uniforms.IVec3("u_resultSize", size);
        uniforms.Vec3("u_voxelSize", m_voxelSize);
        for (const glm::ivec3& stride : Strides(size)) {
            src->Bind(k_samplerUnit);
            ComputeStage::BindImage(k_maskUnit, *dst, ComputeStage::Access::WriteOnly, ComputeStage::Format::RGBA8);
            uniforms.IVec3("u_neighborStride", stride);
            uniforms.Int("u_voxels", k_samplerUnit);
            ComputeStage::Dispatch(groups);
            // After the swap src holds the newest result, so the last pass reads src however many
            // strides ran; with none it reads the plain seeds.
            std::swap(src, dst);
        }
        src->Unbind();
    }

    // The nearest seed's distance, encoded, replaces the convolution's image.
    ComputeStage::BindImage(k_maskUnit, *m_texture, ComputeStage::Access::WriteOnly, ComputeStage::Format::R8);
    ComputeStage::BindImage(k_seedUnit, *src, ComputeStage::Access::ReadOnly, ComputeStage::Format::RGBA8);
    // The flood program was in use in between, so this one must be current again before its
    // uniforms are set.
    process->Use();
    {
        const KZ::ProgramUniforms uniforms(*process);
        uniforms.IVec3("u_resultSize", size);
        uniforms.Int("u_preProcess", 0);
    }
    ComputeStage::Dispatch(groups);
    ComputeStage::UnbindImage(k_maskUnit);
    ComputeStage::UnbindImage(k_seedUnit);
    if (!ComputeStage::ReadBack(*m_texture, *m_raster)) return nullptr;
    return m_raster;
}
