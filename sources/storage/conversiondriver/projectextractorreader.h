#pragma once
// A volume source whose volume is the region-of-interest box of the project open in the
// application: read block by block out of that project's finest level, keeping only the
// channels the caller includes. Anything that reads a DataProvider (conversion among them)
// can so treat a region of a project as a volume of its own.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "voxels/ireader.h"
#include "projectfileio/project.h"

// What the reader needs of the open volume project. The application makes one over the
// project open in it; tests and tools pass their own.
class ProjectExtractorSource {
public:
    virtual ~ProjectExtractorSource() = default;
    // The handle of the volume project's store; empty when the open project has no volume.
    virtual ProjectIO::Project GetProject() = 0;
    // The region box: minimum corner and extent, in physical units about the volume's centre.
    virtual glm::vec3 GetROIMin() = 0;
    virtual glm::vec3 GetROIDimensions() = 0;
    virtual std::string GetPathToProjectFile() = 0;
    // The current render's name and its parameters by shader uniform name, as text
    // (RenderSchemes::Render::ToMap).
    virtual std::string GetCurrentRenderName() = 0;
    virtual std::map<std::string, std::string> GetCurrentRenderParameters() = 0;
};
using ProjectExtractorSourcePtr = std::shared_ptr<ProjectExtractorSource>;

class ProjectExtractorReader : public IReader {
public:
    // Without a source, or with one whose project is empty, the reader's project stays empty.
    explicit ProjectExtractorReader(ProjectExtractorSourcePtr source);

    using IReader::ReadBlock;
    // A box of the region (offset 0 is its minimum corner) at full resolution; an invalid
    // raster for a frame the project does not have or a project that is not there.
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) override;
    glm::ivec3 GetSize() const override;
    int GetFrameCount() const override;
    ProjectIO::DataType GetDataType() const override;
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override { return true; }
    int GetResolutionLayersCount() const override { return 1; }
    HDF5Reader* GetNativeHDF5Reader() override { return nullptr; }
    // Source channel indices in the order wanted; a list naming a channel the project does
    // not have is refused (logged) and the previous list stays.
    void SetIncludedChannels(const std::vector<int>& channels) override;
    std::string GetLastError() const override { return m_lastError; }

    // Carries the colour list of a shader preset (0 to 13) and the per-channel parameters of
    // the current render over to the project made from the region, re-indexed to the kept
    // channels (in the ROI project's order, each naming its source channel). False (logged)
    // for a preset out of range, no kept channels, a negative channel or a project that
    // cannot be opened; channels beyond a list or a parameter are left out of it.
    static bool CopyColorsToROIProject(ProjectExtractorSource& source, ProjectIO::Project roiProject, int shaderPreset,
                                       const std::vector<int>& keptChannels);

private:
    // A default handle holds an unbound store: "no project" is a handle without one.
    ProjectIO::Project m_project{nullptr};
    ProjectExtractorSourcePtr m_source;
    int m_includedChannelCount = 0;
    int m_projectChannelCount = 0;
    glm::vec3 m_voxelSize{1.0f};
    std::string m_lastError;
};

// A provider over a new reader of `source`.
DataProvider GetProjectExtractorDataProvider(ProjectExtractorSourcePtr source);
