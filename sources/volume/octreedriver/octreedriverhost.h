#pragma once
// What the application core offers an octree driver. The core and the project implement it
// (EmptyOctreeDriverHost answers "nothing" to all); a driver without a host (the combined
// reader's) reads video memory itself and has no view, region manager or debug drawing.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "volume/octreedriver/aabbf.h"

namespace KZ {
class VRWorldTransform;
}
class ITransformation;

// A video-memory figure in KiB. `isFree` is false when the driver reported its whole memory
// rather than what is still free: the driver then subtracts what its own cache holds.
struct VideoMemoryReport {
    int64_t kib = 0;
    bool isFree = true;
};

// The operations of the current project's region-of-interest manager the streaming uses.
class OctreeRoiServices {
public:
    virtual ~OctreeRoiServices() = default;
    virtual bool GetIsRoiDrawn() = 0;
    virtual bool GetLocked() = 0;
    virtual void SelectRoiByID(int id) = 0;
    virtual void SetIsRoiDrawn(bool drawn) = 0;
    virtual void SetRoiBB(const glm::vec3& min, const glm::vec3& max, bool flag) = 0;
    virtual void LimitRoiForFixedResolutionLevel() = 0;
    virtual void SaveMaskBlock(int node, bool async) = 0;
    // The dense mask (outside mask-block mode) was trimmed on the GPU: the region stores it.
    virtual void SaveRoiMask() = 0;
    // 0 while no mask edit is under way: masks are painted normally.
    virtual int GetMaskEditMode() = 0;
    // The masked volumes changed: the menus that list them are rebuilt.
    virtual void SetAreMenusDirty(bool first, bool second) = 0;
};

// One project of the combined reader: its file and a copy of its transformation that the
// reader keeps for itself.
struct JoinedProject {
    std::filesystem::path path;
    std::shared_ptr<ITransformation> transformation;
};

// The current project's ray caster as the intensity-along-rays statistic uses it: its
// sampling box (a unit cube about the origin, mapped into the volume's centred object
// coordinates by the box transform; rays run along its second axis) and plane resolution.
class OctreeRayCaster {
public:
    static constexpr float k_maxPlaneResolution = 256.0f;
    virtual ~OctreeRayCaster() = default;
    // Chooses the plane resolution for sampling at this voxel size.
    virtual void FitPlaneResolution(const glm::vec3& voxelSize) = 0;
    virtual glm::vec2 GetPlaneResolution() = 0;
    virtual void SetPlaneResolution(const glm::vec2& resolution) = 0;
    virtual glm::mat4 GetBoxTransform() = 0;
    virtual void SetBoxTransform(const glm::mat4& transform) = 0;
    virtual void SaveBoxTransform(bool save, const glm::mat4& transform) = 0;
    // Three tables of (plane pixels) rows by (distance intervals) columns.
    virtual void SetIntensityProfiles(const std::vector<std::vector<float>>& sums,
                                      const std::vector<std::vector<float>>& voxels,
                                      const std::vector<std::vector<float>>& filled) = 0;
    // A per-ray colour map of the last cast to show in the volume instead of the palette:
    // one texel per ray, row by row along the box's third axis.
    virtual bool HasColorMap() = 0;
    // Uploads the map's current layer to texture unit 5 (unit 0 is active afterwards).
    virtual void BindColorMap() = 0;
};

class OctreeDriverHost {
public:
    virtual ~OctreeDriverHost() = default;
    // Free video memory; the default asks the GL utilities (see ReadVideoMemory).
    virtual VideoMemoryReport QueryVideoMemory();
    // The viewer's world transform; null when there is no view.
    virtual const KZ::VRWorldTransform* GetVRWorldTransform() = 0;
    virtual bool IsTabletShown() = 0;
    // The current project's transformation and region manager; null when none.
    virtual ITransformation* GetCurrentProjectTransformation() = 0;
    virtual OctreeRoiServices* GetCurrentRoiServices() = 0;
    virtual OctreeRayCaster* GetCurrentRayCaster() = 0;
    // Debug boxes of the streaming; `attached` picks the attached project's geometry. Most
    // hosts draw no debug boxes: nothing.
    virtual void DrawBox(bool attached, const aabbf& box, const glm::vec4& colour) {}
    // The open and the attached project; false unless both are there.
    virtual bool GetJoinedProjects(JoinedProject& open, JoinedProject& attached) = 0;
    // A finished histogram of one mask (bin i: the share of the mask's voxels per channel).
    virtual void OnMaskHistogram(uint16_t maskId, const std::vector<glm::vec4>& bins) = 0;
    // The masked volumes were counted again: the mask statistics can be gathered anew.
    virtual void OnMaskedVolumesCounted() = 0;
    // The list of intensities present is ready for meshing.
    virtual void OnIntensityListReady() = 0;
    // The automatic window or threshold wrote new values into the current render: the menus
    // that show them rebuild.
    virtual void OnRenderParametersChanged() = 0;
    // The cut planes switched the current render's variant: the session shares the new index.
    virtual void ShareShaderVariant(int variant) = 0;
};

// A host with no session and no project behind the driver (a snapshot, a test): no view, no
// region or ray caster, and the driver's events go nowhere.
class EmptyOctreeDriverHost : public OctreeDriverHost {
public:
    const KZ::VRWorldTransform* GetVRWorldTransform() override { return nullptr; }
    bool IsTabletShown() override { return false; }
    ITransformation* GetCurrentProjectTransformation() override { return nullptr; }
    OctreeRoiServices* GetCurrentRoiServices() override { return nullptr; }
    OctreeRayCaster* GetCurrentRayCaster() override { return nullptr; }
    bool GetJoinedProjects(JoinedProject& open, JoinedProject& attached) override { return false; }
    void OnMaskHistogram(uint16_t maskId, const std::vector<glm::vec4>& bins) override {}
    void OnMaskedVolumesCounted() override {}
    void OnIntensityListReady() override {}
    void OnRenderParametersChanged() override {}
    void ShareShaderVariant(int variant) override {}
};

// The video memory of the current GL context from the GL utilities, capped by the setting
// "videoMemoryLimitMB" when it is above 0. Without a context, or when the driver answers
// nothing usable, the utilities' fallback figure.
VideoMemoryReport ReadVideoMemory();
