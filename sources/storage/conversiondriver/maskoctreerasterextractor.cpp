/*
 * Exports the first time point of a project as two stacks of one-slice TIFF files, masks first and
 * image second, and assembles boxes of the mask octree into one 16-bit raster. Mask boxes take one
 * path: a walk over the blocks that overlap the box asks the mask reader for each block, and a
 * visitor copies the piece into a raster that starts empty. The reader has to be bound to a
 * project before that walk, which an export does at its start and GetCustomBlock on first use. A
 * change of project drops the binding.
 */
#include "storage/conversiondriver/maskoctreerasterextractor.h"

#include <system_error>

#include <glm/common.hpp>

#include "voxels/tiffwriter.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "projectfileio/sourcevoxels.h"

namespace {

constexpr const char* k_progressTitle = "Exporting Image and Mask Data";

// Makes the folder and any missing parents unless it is one already; false when it cannot
// be made.
bool EnsureFolder(const std::filesystem::path& folder, std::string& why) {
    if (KZ::FileSystem::IsDirectory(folder, KZ::Location::WorkingDir)) return true;
    std::error_code ec;
    // The error_code form reports a failure without throwing. The folder check that follows
    // decides the result, so a folder that another process made in the meantime still counts.
    std::filesystem::create_directories(folder, ec);
    if (KZ::FileSystem::IsDirectory(folder, KZ::Location::WorkingDir)) return true;
    why = "cannot create the folder " + folder.string() + (ec ? ": " + ec.message() : std::string());
    return false;
}

// Places every piece at its place in `result`, whose first voxel is at `offset`.
ProjectIO::RegionVisitor PlaceInto(Raster& result, const glm::vec3& offset) {
    // The visitor keeps a reference to `result`, so the raster must outlive the walk, while the
    // offset is copied. Returning true lets the walk go on.
    return [&result, offset](const ProjectIO::Block& block, const Raster& piece, const glm::vec3&, const glm::vec3&,
                             const glm::vec3&) {
        // A block that begins before the box has its piece cut to the box, so the negative
        // difference becomes 0. With the box at z = 10, a block at z = 8 lands at 0 and one at z =
        // 16 lands at 6.
        const glm::ivec3 at(glm::max(block.offset - offset, glm::vec3(0.0f)));
        const glm::ivec3 end = at + piece.GetSize();
        const glm::ivec3 size = result.GetSize();
        // A mask file of another layout could hand over pieces that do not fit.
        if (piece.GetDataType() != result.GetDataType() || end.x > size.x || end.y > size.y || end.z > size.z)
            return true;
        result.Place(piece, at);
        return true;
    };
}

}  // namespace

MaskOctreeRasterExtractor::MaskOctreeRasterExtractor(std::shared_ptr<ExportProgressDisplay> display)
    : m_display(std::move(display)) {}

MaskOctreeRasterExtractor::~MaskOctreeRasterExtractor() = default;

void MaskOctreeRasterExtractor::SetProject(ProjectIO::Project project) {
    m_project = std::move(project);
    // The reader is still bound to the previous project, so GetCustomBlock must initialise it
    // again before it reads.
    m_maskReaderReady = false;
}

// The constant false lets a caller record the reason and fail in one statement, as `return
// Fail(...)` or `ok = Fail(...)`.
bool MaskOctreeRasterExtractor::Fail(const std::string& why) {
    m_lastError = why;
    Print(LogError, "Mask and image export: %s", why.c_str());
    return false;
}

// True means that the reader was bound, not that masks can be read: a broken or refused mask file
// leaves only a warning.
bool MaskOctreeRasterExtractor::InitMaskReader() {
    if (m_project.IsEmpty()) return false;
    // The reader is given the project's own frame count: with none, no block of any time
    // point would be found.
    m_maskReader.Init(m_project, m_project.GetDataType(), m_project.GetChannelCount(), m_project.GetBlockSize(),
                      m_project.GetFrameCount(), m_project.GetPyramidHeight());
    m_maskReaderReady = true;
    const ProjectIO::MaskFileState state = m_maskReader.GetFileState();
    if (state == ProjectIO::MaskFileState::Broken || state == ProjectIO::MaskFileState::Refused)
        Print(LogWarning, "The mask file of project %s cannot be read; its masks are exported as empty.",
              m_project.GetProjectName().c_str());
    return true;
}

// The block layout comes from `project` but the blocks come from the reader, so the reader must
// already be initialised for a project of that layout.
bool MaskOctreeRasterExtractor::AssembleMaskRegion(ProjectIO::Project& project, int frame, int level,
                                                   const glm::vec3& offset, const glm::vec3& size,
                                                   const ProjectIO::RegionVisitor& place) {
    if (project.IsEmpty()) return false;
    return ProjectIO::ForEachBlockInRegion(
        project.GetBlockSize(), project.GetTreeK(), level, offset, size,
        [&](const glm::vec3& point) { return m_maskReader.GetBlockByPoint(frame, level, point); }, place);
}

Raster MaskOctreeRasterExtractor::GetCustomBlock(ProjectIO::Project project, int frame, int level,
                                                 const glm::vec3& offset, const glm::vec3& size) {
    // The early returns below hand this raster back as constructed, so a refused request still has
    // the size that was asked for.
    Raster result = Raster::ConstructEmpty(Raster::R16, glm::ivec3(size));
    if (!result.Valid() || project.IsEmpty()) return result;
    if (!m_maskReaderReady) {
        // Without an earlier SetProject, the first project asked for becomes the extractor's own
        // and the one the reader is bound to.
        if (m_project.IsEmpty()) m_project = project;
        if (!InitMaskReader()) return result;
    }
    if (frame < 0 || frame >= project.GetFrameCount()) {
        Print(LogError, "Mask of time point %d asked of a project of %d time points.", frame, project.GetFrameCount());
        return result;
    }
    AssembleMaskRegion(project, frame, level, offset, size, PlaceInto(result, offset));
    return result;
}

bool MaskOctreeRasterExtractor::ExportTiffFile(const std::string& folder) {
    m_lastError.clear();
    m_progress.store(0.0f);
    if (m_project.IsEmpty()) return Fail("no project is set");
    const int level = m_project.GetPyramidHeight();
    const int channels = int(m_project.GetChannelCount());
    // Runs whatever the ready flag says, so each export binds the reader anew. The project was
    // checked above, so the result is not needed.
    InitMaskReader();
    // The slices cover the source the project was made from, not the padding of its last
    // blocks; their rows run as the volume's do (row 0 is the source images' top row).
    const glm::ivec3 dims = ProjectIO::GetSourceVoxels(m_project);
    if (dims.x < 1 || dims.y < 1 || dims.z < 1) return Fail("the project has no voxels");

    // The folder text is used as given: it is meant to end with a separator.
    const std::string maskFolder = folder + "Mask";
    // Given "out/", the stacks go to out/Mask and out/Image; given "out", they go to outMask and
    // outImage.
    const std::string imageFolder = folder + "Image";
    std::string why;
    if (!EnsureFolder(maskFolder, why) || !EnsureFolder(imageFolder, why)) return Fail(why);
    const std::string name = m_project.GetProjectName();

    // From here on a failure ends the loops through `ok` instead of returning, so that the bar
    // opened here is closed at the end.
    if (m_display) m_display->OpenProgressBar(k_progressTitle);
    auto setProgress = [&](float value) {
        m_progress.store(value);
        if (m_display) m_display->UpdateProgressBar(value);
    };
    bool ok = true;
    const glm::vec3 planeSize(float(dims.x), float(dims.y), 1.0f);
    for (int z = 0; z < dims.z && ok; ++z) {
        Raster slice = Raster::ConstructEmpty(Raster::R16, glm::ivec3(dims.x, dims.y, 1));
        if (!slice.Valid()) {
            ok = Fail("no memory for a mask slice");
            break;
        }
        const glm::vec3 offset(0.0f, 0.0f, float(z));
        AssembleMaskRegion(m_project, 0, level, offset, planeSize, PlaceInto(slice, offset));
        const std::string path = maskFolder + "/" + name + "_Mask_Z-" + std::to_string(z + 1) + ".tiff";
        if (!TIFFWriter::WriteRasterPlane(path, slice, 1, &why, TIFFWriter::RowOrder::FirstFirst)) ok = Fail(why);
        setProgress(float(z) / float(dims.z) * 0.5f);
    }
    for (int z = 0; z < dims.z && ok; ++z) {
        const Raster slice = ProjectIO::GetCustomBlock(m_project, 0, level, glm::vec3(0.0f, 0.0f, float(z)),
                                                       planeSize, true);
        if (!slice.Valid()) {
            ok = Fail("slice " + std::to_string(z + 1) + " of the image cannot be read");
            break;
        }
        const std::string path = imageFolder + "/" + name + "_Image_Z-" + std::to_string(z + 1) + ".tiff";
        if (!TIFFWriter::WriteRasterPlane(path, slice, channels, &why, TIFFWriter::RowOrder::FirstFirst))
            ok = Fail(why);
        // With 10 slices, z = 4 gives 0.2 in the mask loop and 0.7 here. The last slice gives
        // 0.95, so 1 is reached only after both loops succeed.
        setProgress((float(z) / float(dims.z) + 1.0f) * 0.5f);
    }
    if (ok) setProgress(1.0f);
    if (m_display) m_display->CloseProgressBar();
    return ok;
}
