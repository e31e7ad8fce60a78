// The GPU half of the climber: the climb of every seed cell in one compute pass over the
// tile's distance texture.
#include <cstring>

#include <glm/common.hpp>

#include "configsettings/configmanager.h"
#include "pointannotations/autocounting/climber.h"
#include "volume/filters/computestage.h"
#include "volume/octreedriver/voxeltexture.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "rendering/kzshader/kzprogramuniforms.h"

namespace {
constexpr int k_imageUnit = 6;
// No uniform carries this unit to the shader, unlike k_imageUnit, so the number has to agree with
// the image binding that Climber.cs declares.
constexpr int k_resultUnit = 1;
}  // namespace

std::vector<glm::vec3> Climber::ClimbGPU() {
    std::vector<glm::vec3> detections;
    if (!m_texture || !m_raster || !m_raster->Valid()) {
        QVWARN("The climber has no tile to climb");
        return detections;
    }
    const glm::ivec3 stride = Spacing(m_kernel, m_scale);
    const glm::ivec3 size = m_raster->GetSize();
    // One result cell per whole stride: the division truncates, so 100 voxels at a stride of 7
    // give 14 cells, and the last 2 voxels start none. An axis shorter than its stride gives 0
    // cells and ends the climb below. Spacing is at least 1, so nothing divides by zero.
    const glm::ivec3 resultSize = size / stride;
    if (resultSize.x <= 0 || resultSize.y <= 0 || resultSize.z <= 0) return detections;
    Raster cells = Raster::ConstructEmpty(Raster::RGBA16, resultSize);
    const std::shared_ptr<VoxelTexture> result = ComputeStage::MakeTexture(Raster::RGBA16, resultSize);
    m_texture->Bind(k_imageUnit);
    ComputeStage::BindImage(k_resultUnit, *result, ComputeStage::Access::WriteOnly, ComputeStage::Format::RGBA16);
    KZ::Shader* program = ComputeStage::UseProgram("Climber.cs");
    if (!program) {
        m_texture->Unbind();
        return detections;
    }
    const KZ::ProgramUniforms uniforms(*program);
    uniforms.Int("u_voxels", k_imageUnit);
    uniforms.IVec3("u_resultSize", resultSize);
    uniforms.IVec3("u_climberSpacingStride", stride);
    uniforms.IVec3("u_kernelSize", glm::ivec3(10));
    uniforms.IVec3("inRasterSize", size);
    uniforms.Int("u_channel", ConfigManager::GetIntVariable("autoCountChn"));
    ComputeStage::Dispatch(resultSize + 1);
    m_texture->Unbind();
    ComputeStage::UnbindImage(k_resultUnit);
    // A failed read-back returns the same empty list as a tile without objects; callers cannot
    // tell the two apart.
    if (!ComputeStage::ReadBack(*result, cells)) return detections;
    // Voxel centres, as the processor climb gives them.
    const glm::vec3 step = m_voxelSize * m_scale;
    const glm::vec3 half = glm::vec3(size) * 0.5f;
    for (int z = 0; z < resultSize.z; ++z)
        for (int y = 0; y < resultSize.y; ++y) {
            const unsigned char* row = cells.GetScanLinePtr(y, z);
            for (int x = 0; x < resultSize.x; ++x) {
                // A cell is four 16-bit values: the voxel reached in the first three, and a fourth
                // that is 0 where the seed gave no detection. The memcpy avoids reading the byte
                // row through a pointer of another type.
                uint16_t cell[4];
                std::memcpy(cell, row + size_t(x) * sizeof(cell), sizeof(cell));
                if (cell[3] == 0) continue;
                // With 64 voxels along x, a step of 1 and the centre at 0, voxel 40 lands at 40 +
                // 0.5 - 32 = 8.5.
                detections.push_back((glm::vec3(cell[0], cell[1], cell[2]) + 0.5f - half) * step + m_centre);
            }
        }
    return detections;
}
