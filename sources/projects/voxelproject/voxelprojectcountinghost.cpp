/*
 * Lets the counting code query and crop a volume project through its ROI manager, octree and
 * current render scheme. Cropping takes two steps that belong together: the octree receives the
 * box, and the current render's "ROI" option is switched to match. The ROI manager, the schemes
 * and the current render may each be absent, and are tested before use.
 */
#include "projects/voxelproject/voxelprojectcountinghost.h"

#include "regions/roimanager/roimanager.h"
#include "volume/octreedriver/octreedriver.h"
#include "volume/renderschemes/render.h"
#include "volume/renderschemes/renderschemes.h"
#include "projects/voxelproject/voxelproject.h"

VoxelProjectCountingHost::VoxelProjectCountingHost(VoxelProject& project)
    : ProjectCountingHost(project), m_voxelProject(project) {}

bool VoxelProjectCountingHost::GetIsRoiDrawn() {
    const ROIManager* roi = m_voxelProject.GetROIManager();
    return roi && roi->GetIsRoiDrawn();
}

bool VoxelProjectCountingHost::GetShowRoi() {
    const ROIManager* roi = m_voxelProject.GetROIManager();
    return roi && roi->GetShowRoi();
}

// The manager's state is read back after the change, and the volume is cropped only if the ROI is
// then shown. Hiding it does not undo the crop; that is left to UncropVolume.
void VoxelProjectCountingHost::SetShowRoi(bool show) {
    ROIManager* roi = m_voxelProject.GetROIManager();
    if (!roi) return;
    roi->SetShowRoi(show);
    if (roi->GetShowRoi()) CropVolume({roi->GetMin(), roi->GetMax()});
}

// Without a manager the box has both corners at the origin, so it encloses nothing.
CountingBox VoxelProjectCountingHost::GetRoi() {
    const ROIManager* roi = m_voxelProject.GetROIManager();
    if (!roi) return {glm::vec3(0.0f), glm::vec3(0.0f)};
    return {roi->GetMin(), roi->GetMax()};
}

void VoxelProjectCountingHost::CropVolume(const CountingBox& box) {
    m_voxelProject.GetOctree().SetRoi(box.first, box.second);
    if (RenderSchemes* schemes = m_voxelProject.GetRenderSchemes())
        if (RenderSchemes::Render* render = schemes->GetCurrentRender()) render->EnableOption("ROI", true, false);
}

// Resets the octree to the full bounding box as well as switching the option off, so no earlier
// crop box stays behind in the octree.
void VoxelProjectCountingHost::UncropVolume() {
    const CountingBox box = GetBoundingBox();
    m_voxelProject.GetOctree().SetRoi(box.first, box.second);
    if (RenderSchemes* schemes = m_voxelProject.GetRenderSchemes())
        if (RenderSchemes::Render* render = schemes->GetCurrentRender()) render->EnableOption("ROI", false, false);
}
