#pragma once
// The region-of-interest manager's services from a voxel project: its volume box, octree
// driver, volume renderer, render, meshes, statistics and counts, the session's shared world
// state and multiplayer client, the key-frame clock and the label textures.
#include "regions/roimanager/roihost.h"

class VoxelProject;

class VoxelProjectRoiHost : public ROIHost {
public:
    explicit VoxelProjectRoiHost(VoxelProject& project) : m_project(project) {}

    bool GetBoundingBox(aabbf& box) override;
    std::shared_ptr<DenseVoxelRenderer> GetRenderer() override;
    bool GetProjectStore(ProjectIO::Project& store) override;
    std::string GetUnitText() override;
    void SetDriverRoi(const glm::vec3& min, const glm::vec3& max) override;
    void SetResolutionMode(int mode) override;
    void ResetMaskedVolume() override;
    bool GetFixedLevel(int& level) override;
    int64_t GetMaxCachedBlockCount() override;
    void EnableRoiOption(bool on) override;
    int GetActiveVariant() override;
    void ClipMeshesToRoi() override;
    void CreateHistogram() override;
    void CalculateColoc() override;
    void ClearMaskStatistics() override;
    void InvalidateRoiCounts() override;
    void PublishRoi(const glm::vec3& min, const glm::vec3& max, bool locked, bool bitMask) override;
    void PublishShaderVariant(int variant) override;
    bool IsWorldStateShared() override;
    bool ReadSharedRoi(SharedRoiState& state) override;
    void TakeSharedMaskStrokes(std::vector<PaintStroke>& strokes) override;
    void PaintSharedStroke(const PaintStroke& stroke) override;
    bool IsCapturingKeyFrames() override;
    void UpdateWorldStateKeyFrame() override;
    glm::ivec2 MeasureLabel(const std::string& text) override;
    std::shared_ptr<KZ::Texture> GetLabelTexture(const std::string& text, const glm::ivec2& size) override;

    // A peer's stroke as the renderer queues it; false when a number in it is not finite.
    static bool ToPaintStroke(const float values[4], uint32_t operation, const float brush[16], PaintStroke& stroke);

private:
    VoxelProject& m_project;
};
