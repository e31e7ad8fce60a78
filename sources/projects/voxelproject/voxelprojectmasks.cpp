// The project's mask selection, mask dilation and the creation of surface meshes by
// marching cubes, from the volume as the render shows it or at the intensity levels the
// volume holds.
#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/vector_relational.hpp>

#include "configsettings/configmanager.h"
#include "meshes/meshset/meshmanager.h"
#include "regions/roimanager/roimanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/itransformation.h"
#include "volume/renderschemes/renderschemes.h"
#include "kzframework/kzassert.h"
#include "rendering/kzshader/kzprogramuniforms.h"
#include "rendering/kzshader/kzshader.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

constexpr const char* k_busyMessage = "[[[[[[[[[[[[[[Waiting on previous tasks.]]]]]]]]]]]]]]";

glm::vec2 Clamp01(const glm::vec2& v) { return glm::clamp(v, glm::vec2(0.0f), glm::vec2(1.0f)); }

// Sets the uniforms that both mesh paths share. A null program is skipped, so callers may pass on
// a missing shader unchecked.
void BindMaskProgram(KZ::Shader* program, bool overlap, bool colourMap, const glm::vec2& nativeThreshold) {
    if (program == nullptr) return;
    program->Use();
    const KZ::ProgramUniforms u(*program);
    u.Int("u_overlapMask", overlap ? 1 : 0);
    u.Int("u_useColorMap", colourMap ? 1 : 0);
    u.Vec2("u_nativeThreshold", nativeThreshold);
    u.Int("u_cullPaint", 0);
}

}  // namespace

void VoxelProject::SetOctreeMaskMode(bool on) {
    if (m_dvr) m_dvr->SetOctreeMaskMode(on);
}

bool VoxelProject::IsOctreeMaskMode() const { return m_dvr && m_dvr->IsOctreeMaskMode(); }

// Expects the stroke's centre already in the volume's unit cube. Octree mask mode is switched on
// before the stroke is queued.
void VoxelProject::PaintOctreeMask(const PaintStroke& stroke) {
    if (!m_dvr) return;
    m_dvr->SetOctreeMaskMode(true);
    m_dvr->QueuePaintStroke(stroke);
}

// Takes a stroke in project units and picks its target. Outside block mode, with a mask present,
// the stroke is queued directly and the mask marked as edited; otherwise it goes through octree
// mask mode and the raster's updated flag is cleared.
bool VoxelProject::PaintMaskStroke(const PaintStroke& stroke) {
    const ITransformation* transformation = GetTransformation();
    if (!m_dvr || !transformation) return false;
    const aabbf box = transformation->GetBoundingBox();
    const glm::vec3 side = box.max - box.min;
    // An empty side would divide by zero below; the negated form also turns away NaN.
    if (!(side.x > 0.0f && side.y > 0.0f && side.z > 0.0f)) return false;
    // The passes take the centre in the volume's unit cube, the radius in project units.
    PaintStroke local = stroke;
    // With a box from -1 to 1, a centre at 0.5 becomes (0.5 + 1) / 2 = 0.75.
    local.centre = (stroke.centre - box.min) / side;
    if (!m_dvr->IsMaskBlockMode() && m_dvr->GetHasMask()) {
        m_dvr->QueuePaintStroke(local);
        m_dvr->m_hasMaskEdits = true;
    } else {
        PaintOctreeMask(local);
        m_octree.ResetMaskRasterUpdated(false);
    }
    return true;
}

// Builds a stroke from a point in project units and returns false when nothing is queued. The
// brush's bounding cube must touch the volume's box: with the box ending at 1, a point at 1.2 is
// refused with radius 0.1 (1.1 is still outside) but taken with radius 0.3.
bool VoxelProject::PaintMaskAt(const glm::vec3& point, float radius, bool erase, int brushType) {
    const ITransformation* transformation = GetTransformation();
    if (!m_dvr || !transformation || !(radius > 0.0f) || !std::isfinite(radius)) return false;
    const aabbf box = transformation->GetBoundingBox();
    const glm::vec3 side = box.max - box.min;
    if (!(side.x > 0.0f && side.y > 0.0f && side.z > 0.0f)) return false;
    // The passes measure the brush in the project's units around a centre given in the
    // volume's unit cube.
    if (glm::any(glm::lessThan(point + radius, box.min)) || glm::any(glm::greaterThan(point - radius, box.max)))
        return false;
    PaintStroke stroke;
    stroke.centre = (point - box.min) / side;
    stroke.radius = radius;
    const uint16_t id = m_octree.GetMaskID();
    // The low byte carries the mask id and 0x200 marks erasing, so erasing with id 5 gives 0x205.
    // An id outside 1 to 255 falls back to 1, since a larger one would spill into the flag bits.
    stroke.flags = uint32_t(id >= 1 && id <= 255 ? id : 1) | (erase ? 0x200u : 0u);
    // The brush type travels in the last corner of the rotation matrix: 1 for type 1, 0 for the
    // others.
    stroke.cubeRotation[3][3] = brushType == 1 ? 1.0f : 0.0f;
    PaintOctreeMask(stroke);
    return true;
}

// Hands the id to the region manager, the octree and the renderer so that all three agree, then
// brings the histogram up to date. It is computed when a volume count is asked for or the id has a
// masked volume.
void VoxelProject::SetMaskID(uint16_t id, bool countVolume) {
    if (m_roiManager) m_roiManager->SetMaskID(id);
    m_octree.SetMaskID(id);
    if (m_dvr) m_dvr->SetMaskID(id);
    if (countVolume) {
        m_octree.SetCountVolume(true);
        CreateHistogram();
    } else if (m_octree.GetMaskedVolumeByID(id) != 0.0f) {
        CreateHistogram();
    } else {
        // Nothing painted with this id: the tablet shows the empty histogram at once.
        m_octree.ResetHistogram();
        m_octree.SetIsHistogramReady(true);
    }
    // Colocalization is recalculated whichever histogram branch ran.
    CalculateColoc();
}

void VoxelProject::AllowMaskDilation(bool allow) {
    std::shared_ptr<DenseVoxelRenderer> dvr = m_dvr;
    if (dvr) dvr->AllowDilation(allow);
}

void VoxelProject::DilateMasks(bool start) {
    std::shared_ptr<DenseVoxelRenderer> dvr = m_dvr;
    if (!dvr) return;
    // A stop is handled before the checks below, so it goes through even when no edit is pending.
    if (!start) {
        dvr->StopDilation();
        return;
    }
    // A start needs a pending mask edit and a dilation state of 0; a second start during a run is
    // ignored.
    if (!dvr->HasPendingMaskEdit() || dvr->GetDilationState() != 0) return;
    const int channel = m_roiManager ? m_roiManager->GetMaskDilateChannel() : 0;
    const RenderSchemes::Render* render = m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    const bool multi = m_isStoreOpen && int(m_project.GetChannelCount()) > 1;
    // Without a current render the full range 0 to 1 is used, so no intensity is excluded.
    const glm::vec2 range = render ? Clamp01(render->GetNativeThreshold(channel, multi)) : glm::vec2(0.0f, 1.0f);
    dvr->StartDilation(channel, range);
}

// Works out for channel e of n what the mesh mask program needs to judge voxels as the render
// does. Without the colour map only the native threshold is filled in. Otherwise the common
// parameters are read first and, with several channels, combined with the channel's own.
VoxelProject::MeshSourceUniforms VoxelProject::ComputeMeshSourceUniforms(const RenderSchemesRender& render, int e,
                                                                         int n, bool useColorMap) {
    MeshSourceUniforms u;
    // The channel indexes four-component values below, so it is held to 0 to 3.
    e = std::clamp(e, 0, 3);
    u.useColorMap = useColorMap;
    u.nativeThreshold = Clamp01(render.GetNativeThreshold(e, n > 1));
    if (!u.useColorMap) return u;
    if (const auto* p = render.FindFloatParameter("Contrast")) u.contrast = p->GetNativeValue();
    if (const auto* p = render.FindFloatParameter("Intensity")) u.intensity = p->GetNativeValue();
    if (const auto* p = render.GetVec2Parameter("Threshold")) u.threshold = p->GetNativeValue();
    if (const auto* p = render.GetVec2Parameter("Window")) u.window = p->GetNativeValue();
    if (n > 1) {
        // A missing per-channel parameter leaves the common value as it is.
        if (const auto* p = render.GetVec4Parameter("Contrast")) u.contrast *= p->GetNativeValue()[e];
        // The fourth channel has a parameter of its own; index 3 would run past the
        // three-component intensity used as a fallback below.
        if (e == 3) {
            if (const auto* p = render.FindFloatParameter("Intensity  Ch. 4")) u.intensity *= p->GetNativeValue();
        } else if (const auto* p = render.GetVec4Parameter("Intensity")) {
            u.intensity *= p->GetNativeValue()[e];
        } else if (const auto* rgb = render.GetVec3Parameter("Intensity")) {
            // Renders keep the first three channels' intensities as one three-component value.
            u.intensity *= rgb->GetNativeValue()[e];
        }
        // Intersects the common range with the channel's. Common 0.2 to 0.8 with channel 0.5 to
        // 0.6 gives 0.5 to 0.6; a channel low of 0.9 would cross the upper end, so the range
        // collapses to 0.8 to 0.8.
        auto narrow = [&](glm::vec2& range, const char* lowName, const char* highName) {
            const auto* low = render.GetVec4Parameter(lowName);
            const auto* high = render.GetVec4Parameter(highName);
            if (low) range.x = std::max(range.x, low->GetNativeValue()[e]);
            if (high) range.y = std::min(range.y, high->GetNativeValue()[e]);
            if (range.y <= range.x) range.x = range.y;
        };
        narrow(u.threshold, "RGBA Threshold Low", "RGBA Threshold High");
        narrow(u.window, "RGBA Window Low", "RGBA Window High");
    }
    return u;
}

// Widens 8-bit levels to the 16-bit scale of the tags: 200 becomes 51200, and 255 becomes 65280,
// which still fits. Levels of other data types pass unchanged. The list is taken by value, so the
// caller's stays as it was.
std::vector<uint16_t> VoxelProject::IntensityLevelsAsTags(std::vector<uint16_t> levels, ProjectIO::DataType type) {
    if (type == ProjectIO::UINT8)
        for (uint16_t& level : levels) level = uint16_t(level << 8);
    return levels;
}

void VoxelProject::CreateMesh() {
    if (!m_isCurrent || !m_meshManager || !m_isStoreOpen) return;
    // A request made while the manager is busy is dropped with a message, not queued.
    if (m_meshManager->IsBusy()) {
        Print(LogInfo, "%s", k_busyMessage);
        return;
    }
    std::shared_ptr<DenseVoxelRenderer> dvr = m_dvr;
    const RenderSchemes::Render* render = m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    const int n = int(m_project.GetChannelCount());
    const int e = m_meshManager->GetChannel();
    if (m_roiManager) {
        const aabbf region = m_roiManager->GetNormalizedRoiForMarchingCubes();
        m_meshManager->SetRoi({region.min, region.max});
    }
    KZ::Shader* program = dvr ? dvr->GetMeshMaskShader() : nullptr;
    // If the render or the program is missing, no uniforms are set here, and a missing program
    // reaches the mesh manager as null.
    if (render != nullptr && program != nullptr) {
        const MeshSourceUniforms u = ComputeMeshSourceUniforms(*render, e, n, render->IsOptionEnabled("COLORMAP"));
        BindMaskProgram(program, dvr->GetMaskBitMode(), u.useColorMap, u.nativeThreshold);
        if (u.useColorMap) {
            const KZ::ProgramUniforms uniforms(*program);
            uniforms.Float("u_contrast", u.contrast);
            uniforms.Float("u_intensity", u.intensity);
            uniforms.Vec2("u_threshold", u.threshold);
            uniforms.Vec2("u_window", u.window);
        }
    }
    // The tag source is set on each path before the meshes are created, because the intensity path
    // sets a different one on the same manager.
    m_meshManager->SetTagSource(MeshManager::TagSource::MaskLabels);
    m_meshManager->SetSimplify(ConfigManager::GetBoolVariable("mcSimpl"));
    m_meshManager->CreateMeshes(m_meshSet, m_project, program, m_octree.GetMaskedTags(), std::max(m_currentFrameId, 0));
}

// Works in two rounds. While the intensity list is not ready, the call only requests it and
// returns; a call made once the list is ready builds the meshes from it.
void VoxelProject::CreateMeshByIntensity() {
    if (!m_isCurrent || !m_meshManager || !m_isStoreOpen) return;
    if (m_meshManager->IsBusy()) {
        Print(LogInfo, "%s", k_busyMessage);
        return;
    }
    if (!m_octree.GetIsIntensityListReady()) {
        // The driver calls back when the list is ready.
        m_octree.SetCreateHistogram(true, 3, false);
        return;
    }
    m_meshManager->SetIsMeshRequestPending(false);
    const std::vector<uint16_t> tags = IntensityLevelsAsTags(m_octree.GetIntensityList(), m_project.GetDataType());
    // The list has been copied into the tags by now. Clearing the flag makes the next request
    // gather a new list instead of reusing this one.
    m_octree.SetIsIntensityListReady(false);
    if (m_roiManager) {
        const aabbf region = m_roiManager->GetNormalizedRoiForMarchingCubes();
        m_meshManager->SetRoi({region.min, region.max});
    }
    std::shared_ptr<DenseVoxelRenderer> dvr = m_dvr;
    // The values pass the same GPU mask program as painted labels, which keeps each voxel's own value.
    KZ::Shader* program = dvr ? dvr->GetMeshMaskShader() : nullptr;
    // Outside label mode the surface is that of every voxel above zero.
    BindMaskProgram(program, false, false, glm::vec2(1.0e-6f, 1.0f));
    m_meshManager->SetTagSource(MeshManager::TagSource::IntensityLevels);
    m_meshManager->SetSimplify(ConfigManager::GetBoolVariable("mcSimpl"));
    // A negative frame id is passed on as frame 0.
    m_meshManager->CreateMeshes(m_meshSet, m_project, program, tags, std::max(m_currentFrameId, 0));
}

// Switches the positive mask setting off and saves it before meshing. On a virtual display the
// setting still changes, but no mesh is created.
void VoxelProject::CreateMeshCallBack() {
    ConfigManager::SetBoolVariable("positiveMask", false);
    ConfigManager::SaveConfig();
    if (!GetSession().ShouldUseVirtualDisplay()) CreateMesh();
}
