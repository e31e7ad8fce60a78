// The counting points' mask pass: the points inside the region of interest become texels of a
// fresh dense mask (one block of mask texels over the region), which is read back and stored as
// the region's mask.
#include <epoxy/gl.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "configsettings/configmanager.h"
#include "regions/roimanager/roimanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kzglhandle.h"
#include "projects/voxelproject/voxelproject.h"
#include "projects/voxelproject/voxelprojectcountinghost.h"

namespace {

constexpr GLuint k_maskUnit = 2;
constexpr GLuint k_pointBinding = 3;
constexpr int k_gridSide = 512;

// One invocation per point: up to 512 along x, then y, then z.
glm::ivec3 PointGrid(int count) {
    glm::ivec3 grid(k_gridSide);
    int64_t rest = count;
    for (int axis = 0; axis < 3; ++axis) {
        if (rest <= k_gridSide) {
            grid[axis] = int(rest);
            for (int later = axis + 1; later < 3; ++later) grid[later] = 1;
            break;
        }
        rest = (rest + k_gridSide - 1) / k_gridSide;
    }
    return grid;
}

}  // namespace

bool VoxelProjectCountingHost::InjectPointsIntoMask(const std::vector<glm::vec3>& points, const CountingBox& box) {
    const std::shared_ptr<DenseVoxelRenderer> dvr = m_voxelProject.GetDVR().lock();
    ROIManager* roi = m_voxelProject.GetROIManager();
    const glm::vec3 extent = box.second - box.first;
    if (!dvr || !roi || !(extent.x > 0.0f && extent.y > 0.0f && extent.z > 0.0f)) {
        Print(LogWarning, "Counting points are burnt into a mask only with a region of interest of some volume");
        return false;
    }
    if (points.size() > size_t(k_gridSide) * k_gridSide * k_gridSide) {
        Print(LogWarning, "%zu counting points are more than one mask pass takes", points.size());
        return false;
    }
    KZ::Shader* program = KZ::ShaderManager::GetInstance().GetComputeShader("Inject.cs");
    if (!program || program->GetProgramID() == KZ::Shader::k_noProgram) return false;

    // Texel t of the mask lies at min + t * extent / block size.
    const glm::vec3 block(m_voxelProject.GetProjectFile().GetBlockSize());
    const glm::mat4 toWorld = glm::scale(glm::translate(glm::mat4(1.0f), box.first), extent / block);
    const glm::mat4 toTexel = glm::inverse(toWorld);
    const int count = static_cast<int>(points.size());
    const glm::ivec3 grid = PointGrid(count);

    dvr->ResetMaskTexture(false);
    const VoxelTexture mask = dvr->GetMaskTexture();
    glBindImageTexture(k_maskUnit, mask.GetID(), 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_R16);
    KZ::GLBuffer buffer = KZ::CreateGLBuffer();
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer.Get());
    glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(sizeof(glm::vec3) * points.size()), points.empty() ? nullptr : points.data(),
                 GL_DYNAMIC_READ);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, k_pointBinding, buffer.Get());
    const GLuint id = program->GetProgramID();
    glUseProgram(id);
    KZ::Shader::s_currentProgram = -1;  // the next Use binds its program again
    glUniform1i(glGetUniformLocation(id, "u_pointCount"), count);
    glUniformMatrix4fv(glGetUniformLocation(id, "u_iTransform"), 1, GL_FALSE, glm::value_ptr(toTexel));
    glUniform3i(glGetUniformLocation(id, "u_grid"), grid.x, grid.y, grid.z);
    glUniform1f(glGetUniformLocation(id, "u_maskValue"), float(dvr->GetMaskValue()) / 65535.0f);
    const glm::ivec3 groups = (grid + 3) / 4;
    if (groups.x > 0 && groups.y > 0 && groups.z > 0)
        glDispatchCompute(GLuint(groups.x), GLuint(groups.y), GLuint(groups.z));
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, k_pointBinding, 0);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    glUseProgram(0);

    // The region's mask: the texture read back into the renderer's mask raster, then stored.
    const std::shared_ptr<Raster> raster = dvr->GetMaskRaster();
    if (!raster || raster->GetSize() != mask.GetSize() || raster->GetDataType() != Raster::R16) return false;
    glBindTexture(GL_TEXTURE_3D, mask.GetID());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);  // raster scan lines are padded to 4 bytes
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RED, GL_UNSIGNED_SHORT, raster->GetScanLinePtr(0, 0));
    glBindTexture(GL_TEXTURE_3D, 0);
    if (ConfigManager::GetBoolVariable("demoMode")) return true;
    ProjectIO::Project store = m_voxelProject.GetProjectFile();
    return store.SetMaskRaster(*raster, roi->GetMaskID(), m_voxelProject.GetCurrentExperiment());
}
