#pragma once
// The ray caster's services from a voxel project: its store, its octree driver, its
// placement and renderers, and the session behind the project session.
#include "raycaster/raycasterhost.h"

class VoxelProject;

class VoxelProjectRayCasterHost : public RayCasterHost {
public:
    explicit VoxelProjectRayCasterHost(VoxelProject& project) : m_project(project) {}

    bool HasCurrentProject() override;
    bool GetVolume(RayCasterVolume& volume) override;
    Raster ReadRegion(int halvings, const glm::ivec3& origin, const glm::ivec3& size) override;
    ITransformation* GetTransformation() override;
    GeometryRenderer* GetProjectRenderer() override;
    GeometryRenderer* GetSessionRenderer() override;
    void RequestCast(bool histogram) override;
    bool IsCastPending() override;
    bool StepCast() override;
    void CancelCast() override;
    int GetMultiplayerState() override;
    int GetNarrationPlayerState() override;
    bool ReadSharedRayCaster(glm::mat4& box, bool& saved) override;
    void PublishRayCasterTransform(const glm::mat4& box) override;
    void PublishIsRayCasterSaved(bool saved) override;
    std::shared_ptr<KZ::Texture> CreateLabel(const std::string& text, const std::string& style, bool flag,
                                             glm::ivec2& size) override;
    void ShowNotification(const std::string& text, int milliseconds) override;
    // The session's next drawn frame, 1024 pixels square, written as a PNG on a worker.
    bool ArmSnapshot(const std::filesystem::path& png, std::function<void()> done) override;

private:
    VoxelProject& m_project;
};
