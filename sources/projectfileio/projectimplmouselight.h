#pragma once
// A MouseLight tile set opened as a project without conversion: an octree of raster files,
// one per node, in nested folders "1" to "8" below the folder of a small JSON description.
// Tiles are read on demand, several in parallel; a tile that is missing reads as absent.
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "projectfileio/projectimplinplace.h"

namespace ProjectIO {

class ProjectImplMouselight : public ProjectImplInPlace {
public:
    static std::shared_ptr<ProjectImplMouselight> Create();
    ~ProjectImplMouselight() override;

    // Reads the description, checks it against the tiles, opens the metadata database
    // beside them and builds the tree. False (reported) for a missing or malformed
    // description, a path in it that leaves the tile folder, "levels" deeper than the
    // tile folders or a root tile that cannot be read.
    bool Open(const std::filesystem::path& descriptionFile);
    void SetPaths(const std::filesystem::path& folder, const std::string& name);

    std::string GetProjectName() override { return m_projectName; }
    ProjectStatus GetStatus() override { return m_status.load(); }
    int GetFrameCount() override { return 1; }
    int GetPyramidHeight() override { return m_height; }
    int GetTreeK() override { return 8; }
    glm::ivec3 GetBlockSize() override { return m_blockSize; }
    Channels GetChannelCount() override { return m_channels; }
    DataType GetDataType() override { return m_dataType; }
    std::filesystem::path GetPathToQvgFile() override { return std::filesystem::path(); }
    glm::mat4 GetSWCTransform() override;
    glm::vec3 GetVoxelSize() override;
    void CreateIndex() override;
    // False exactly for tiles found missing or unreadable.
    bool DoesBlockExist(int pyramidPath) override;

    // The tile file of a block path: one digit folder per level below the root.
    std::filesystem::path TilePath(int pyramidPath) const;
    static std::string TileFolder(int pyramidPath);
    std::filesystem::path GetSkeletonPath() const { return m_skeletonPath; }

protected:
    bool ReadyForBlocks() override { return m_status.load() == PS_VALID || m_status.load() == PS_CONVERTING; }
    void ScheduleRead(int timepoint, int pyramidPath, std::function<bool()> stillWanted) override;

private:
    ProjectImplMouselight();
    void ReadTask(int timepoint, int pyramidPath, const std::function<bool()>& stillWanted);

    std::atomic<ProjectStatus> m_status{PS_INVALID};
    std::filesystem::path m_folder;
    std::string m_tileName;
    std::filesystem::path m_skeletonPath;
    glm::ivec3 m_blockSize{0};
    uint64_t m_blockBytes = 0;
    Channels m_channels = Channels(-1);
    DataType m_dataType = DataType(-1);
    int m_height = 0;
    glm::vec3 m_voxelSize{1.0f};
    glm::vec3 m_origin{0.0f};
    glm::vec3 m_skeletonOffset{0.0f};
    std::set<int> m_missing;  // guarded by the cache lock
};

}  // namespace ProjectIO
