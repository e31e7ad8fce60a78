#pragma once
// Writes a project's volume and its painted mask out as two stacks of TIFF slices at full
// resolution, and assembles any box of the mask octree into one 16-bit raster.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <glm/vec3.hpp>

#include "voxels/raster.h"
#include "projectfileio/blockregion.h"
#include "projectfileio/maskoctreereader.h"
#include "projectfileio/project.h"

// Where the export shows its progress (the room display's bar once the room is there).
class ExportProgressDisplay {
public:
    virtual ~ExportProgressDisplay() = default;
    virtual void OpenProgressBar(const std::string& title) = 0;
    virtual void UpdateProgressBar(float value) = 0;
    virtual void CloseProgressBar() = 0;
};

class MaskOctreeRasterExtractor {
public:
    // `display` (may be null) shows the progress of each export.
    explicit MaskOctreeRasterExtractor(std::shared_ptr<ExportProgressDisplay> display = nullptr);
    ~MaskOctreeRasterExtractor();
    MaskOctreeRasterExtractor(const MaskOctreeRasterExtractor&) = delete;
    MaskOctreeRasterExtractor& operator=(const MaskOctreeRasterExtractor&) = delete;

    void SetProject(ProjectIO::Project project);

    // Writes `folder` + "Mask/" + name + "_Mask_Z-" + n + ".tiff" and the same under "Image"
    // for every slice n (from 1) of the source the project was converted from: its width,
    // height and depth (the whole padded volume when the project recorded no source size),
    // voxel (x, y) of slice n at column x and row y (row 0 on top, as the source images have
    // it). Each file is written whole under a temporary name first.
    // False (logged, with the reason in GetLastError) when the project cannot be exported or
    // a folder or file cannot be written; the export stops at the first such failure.
    bool ExportTiffFile(const std::string& folder);
    // 0 to 1 during an export: the mask stack fills the first half, the image stack the second.
    float GetProgress() const { return m_progress.load(); }
    std::string GetLastError() const { return m_lastError; }

    // The mask of a box of a level (voxels of that level) as R16; 0 where nothing was painted.
    // Reads through the mask reader of the last export, initialised here on first use.
    Raster GetCustomBlock(ProjectIO::Project project, int frame, int level, const glm::vec3& offset,
                          const glm::vec3& size);

    // The walk over the mask blocks that overlap a box: `place` gets each block, its part
    // inside the box, that part's low corner in the block and the probe point. A refusal
    // stops the walk and the result is false.
    bool AssembleMaskRegion(ProjectIO::Project& project, int frame, int level, const glm::vec3& offset,
                            const glm::vec3& size, const ProjectIO::RegionVisitor& place);

private:
    bool InitMaskReader();
    bool Fail(const std::string& why);

    // A default handle holds an unbound store: "no project" is a handle without one.
    ProjectIO::Project m_project{nullptr};
    ProjectIO::MaskOctreeReader m_maskReader;
    bool m_maskReaderReady = false;
    std::shared_ptr<ExportProgressDisplay> m_display;
    std::atomic<float> m_progress{0.0f};
    std::string m_lastError;
};
