#pragma once
// The counting points' services from a voxel project: those of every project, plus the
// region-of-interest box and the crop of the volume draw to a proofreading region.
#include "projects/projectcountinghost.h"

class VoxelProject;

class VoxelProjectCountingHost : public ProjectCountingHost {
public:
    explicit VoxelProjectCountingHost(VoxelProject& project);

    bool GetIsRoiDrawn() override;
    bool GetShowRoi() override;
    void SetShowRoi(bool show) override;
    CountingBox GetRoi() override;
    void CropVolume(const CountingBox& box) override;
    void UncropVolume() override;
    bool InjectPointsIntoMask(const std::vector<glm::vec3>& points, const CountingBox& box) override;

private:
    VoxelProject& m_voxelProject;
};
