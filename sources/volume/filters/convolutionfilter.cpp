/*
 * Runs a convolution over one region of a voxel texture on the GPU and returns the result as a
 * one-channel raster. SetRegion and the textures must be in place before Apply, which uploads an
 * empty raster to size the output, dispatches the program and reads the output back into that same
 * raster. A null result means that a precondition, the program or the read-back failed.
 */
#include "volume/filters/convolutionfilter.h"

#include <glm/common.hpp>

#include "volume/filters/computestage.h"
#include "volume/octreedriver/voxeltexture.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "rendering/kzshader/kzprogramuniforms.h"

namespace {
// A texture unit for sampling the input and an image unit for writing the output; GL numbers the
// two kinds separately.
constexpr int k_inputUnit = 6;
constexpr int k_outputUnit = 1;
}  // namespace

void ConvolutionFilter::SetRegion(const glm::ivec3& regionMin, const glm::ivec3& regionSize, const glm::vec3& scale) {
    m_regionMin = regionMin;
    m_regionSize = regionSize;
    m_scale = scale;
}

void ConvolutionFilter::ReleaseTextures() {
    // Apply returns null from here on until both textures are set again.
    m_inputTexture = nullptr;
    m_outputTexture.reset();
}

glm::ivec3 ConvolutionFilter::LevelKernel(const glm::vec3& kernel, const glm::vec3& scale) {
    // Converts the kernel to voxels of the scaled level, at least 1 per axis and rounded down:
    // kernel 10 at scale 4 gives 2, kernel 3 at scale 4 gives 1. The scale divides, so it must be
    // positive on each axis.
    return glm::max(glm::ivec3(glm::max(kernel, scale) / scale), glm::ivec3(1));
}

std::shared_ptr<Raster> ConvolutionFilter::Apply() {
    if (!m_inputTexture || !m_outputTexture || glm::any(glm::lessThanEqual(m_regionSize, glm::ivec3(0)))) {
        QVWARN("The counting convolution has no region or texture to work on");
        return nullptr;
    }
    const glm::ivec3 inputSize = m_inputTexture->GetSize();
    auto result = std::make_shared<Raster>(Raster::ConstructEmpty(Raster::R8, m_regionSize));
    // Gives the output texture the region's size before it is bound, so the size check in ReadBack
    // holds.
    m_outputTexture->Upload(*result);
    ComputeStage::BindImage(k_outputUnit, *m_outputTexture, ComputeStage::Access::WriteOnly, ComputeStage::Format::R8);
    m_inputTexture->Bind(k_inputUnit);
    // The program has to be current before the uniforms are set and the dispatch is made.
    KZ::Shader* program = ComputeStage::UseProgram("Convolution.cs");
    if (!program) {
        m_inputTexture->Unbind();
        return nullptr;
    }
    const KZ::ProgramUniforms uniforms(*program);
    uniforms.IVec3("u_kernelSize", LevelKernel(m_kernelSize, m_scale));
    uniforms.IVec3("u_resultSize", m_regionSize);
    uniforms.IVec3("u_inputSize", inputSize);
    uniforms.IVec3("u_min", m_regionMin);
    uniforms.Int("u_channel", m_channel);
    uniforms.Float("u_threshold", m_threshold);
    uniforms.Int("u_voxels", k_inputUnit);
    ComputeStage::Dispatch(ComputeStage::GroupsFor(m_regionSize));
    m_inputTexture->Unbind();
    ComputeStage::UnbindImage(k_outputUnit);
    if (!ComputeStage::ReadBack(*m_outputTexture, *result)) return nullptr;
    return result;
}
