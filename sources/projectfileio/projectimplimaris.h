#pragma once
// An Imaris file (.ims) opened as a project without conversion: the blocks of a virtual
// tree are cut from the file's resolution pyramid, one read at a time on a serial queue.
// Thin stacks get a quadtree whose blocks hold the whole depth.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "voxels/swcgraph.h"
#include "voxels/ireader.h"
#include "projectfileio/projectimplinplace.h"

namespace ProjectIO {

class ProjectImplImaris : public ProjectImplInPlace {
public:
    static std::shared_ptr<ProjectImplImaris> Create();
    ~ProjectImplImaris() override;

    // Opens folder/name.ims; false (reported) when it is missing or not a readable Imaris
    // file. The metadata database's paths are set either way.
    bool Open(const std::filesystem::path& folder, const std::string& name);
    bool OpenDatabaseForProject() { return OpenDatabase(); }

    // Selects nothing: seeds "voxelSize" and "voxelUnit" from the file when none is stored.
    void SetExperiment(const std::string& experiment) override;
    std::string GetProjectName() override { return m_projectName; }

    ProjectStatus GetStatus() override { return PS_VALID; }
    int GetFrameCount() override;
    int GetPyramidHeight() override { return m_height; }
    int GetTreeK() override { return m_K; }
    glm::ivec3 GetBlockSize() override { return m_blockSize; }
    Channels GetChannelCount() override;
    DataType GetDataType() override;
    std::filesystem::path GetPathToQvgFile() override { return m_dataFile; }
    glm::mat4 GetSWCTransform() override { return glm::mat4(1.0f); }
    glm::vec3 GetVoxelSize() override;
    void CreateIndex() override;
    glm::vec3 GetProjectDimensions(glm::vec3 voxelSize) override;
    // The extent in voxels of the virtual tree.
    glm::ivec3 GetProjectExtent() const { return m_extent; }
    int GetBlocksPerFrame() const { return m_blocksPerFrame; }
    // The tree position (x, y, z, depth) of a block path; (-1, ...) outside the tree.
    glm::ivec4 GetBlockPosition(int pyramidPath) const;

    // The spot lists and filaments of the file, read once at open.
    virtual std::vector<std::vector<glm::vec3>> GetCounts();
    virtual SWCP::Graph GetSWCGraph();

protected:
    void ScheduleRead(int timepoint, int pyramidPath, std::function<bool()> stillWanted) override;

private:
    ProjectImplImaris();
    void ReadTask(int timepoint, int pyramidPath, const std::function<bool()>& stillWanted);

    std::filesystem::path m_dataFile;
    std::map<int, glm::ivec4> m_table;
    DataProvider m_reader;
    std::vector<std::vector<glm::vec3>> m_counts;
    glm::ivec3 m_blockSize{0};
    int m_height = 0;
    glm::ivec3 m_extent{0};
    int m_blocksPerFrame = 0;
    int m_K = 8;
};

}  // namespace ProjectIO
