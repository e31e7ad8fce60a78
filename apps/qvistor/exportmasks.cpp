// `qvistor export-masks PROJECT FOLDER [--roi-id N]`: the project's painted masks read back
// from where the engine keeps them, as one 16-bit TIFF per slice (FOLDER/Mask/NAME_Mask_Z-n.tiff,
// from 1; each voxel the id of its mask, 0 where nothing was painted; rows top first, as the
// volume counts them). Without --roi-id: the masks painted into the whole volume, at full
// resolution and the size of the source images, with the image beside them (FOLDER/Image).
// With --roi-id: the mask stored with that region (the one a locked region paints into, or its
// supervoxels), at its own size, printed as "Region mask: W x H x D".
#include "apps/qvistor/exportmasks.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/commands.h"
#include "apps/qvistor/roicommand.h"
#include "regions/roimanager/roirecords.h"
#include "storage/conversiondriver/maskoctreerasterextractor.h"
#include "voxels/raster.h"
#include "voxels/tiffwriter.h"
#include "kzframework/kzassert.h"
#include "projectfileio/project.h"
#include "projectfileio/projectio.h"
#include "projectfileio/sourcevoxels.h"

namespace QvApp {
namespace {

constexpr const char* k_usage = "usage: qvistor export-masks PROJECT FOLDER [--roi-id N]";

int ExportRegionMask(ProjectIO::Project& project, int id, const std::string& folder) {
    const ProjectIO::DBAccessor db = project.GetDBAccessor();
    const Raster mask = ReadRasterFromDB(db, RoiFullKey(db, "roiMask::" + std::to_string(id)), Raster());
    if (!mask.Valid()) return CommandFailed("region " + std::to_string(id) + " has no stored mask");
    if (mask.GetBytesPerVoxel() != 2 && mask.GetBytesPerVoxel() != 1)
        return CommandFailed("the mask of region " + std::to_string(id) + " is not a label volume");
    const Raster labels = mask.GetBytesPerVoxel() == 2 ? mask : mask.ConvertTo16Bit();
    const std::filesystem::path out = std::filesystem::path(folder) / "Mask";
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (!std::filesystem::is_directory(out)) return CommandFailed("cannot create the folder " + out.string());
    const glm::ivec3 size = labels.GetSize();
    const std::string name = project.GetProjectName();
    for (int z = 0; z < size.z; ++z) {
        const Raster slice = labels.Crop(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1));
        const std::string path = (out / (name + "_Mask_Z-" + std::to_string(z + 1) + ".tiff")).string();
        std::string why;
        if (!slice.Valid() || !TIFFWriter::WriteRasterPlane(path, slice, 1, &why, TIFFWriter::RowOrder::FirstFirst))
            return CommandFailed("slice " + std::to_string(z + 1) + " of the mask: " + why);
    }
    printf("Region mask: %d x %d x %d\n", size.x, size.y, size.z);
    return 0;
}

}  // namespace

int ExportMasks(int argc, char** argv) {
    if (argc != 3 && argc != 5) return CommandFailed(std::string("wrong arguments\n") + k_usage, 2);
    RoiRequest region;
    if (argc == 5 && (std::string(argv[3]) != "--roi-id" || !ParseRoiId(argv[4], region)))
        return CommandFailed(std::string("--roi-id takes the id of one stored region, a whole number other than 0\n") + k_usage,
                    2);
    LoggingFunc = ErrorsToStderr;
    ProjectIO::Project project;
    if (const KZ::Status opened = ProjectIO::OpenProject(argv[1], ProjectIO::OpenMode::ReadOnly, project);
        !opened.IsOk())
        return CommandFailed(opened);
    const std::string folder = argv[2];
    if (region.id != 0) return ExportRegionMask(project, region.id, folder);
    MaskOctreeRasterExtractor extractor;
    extractor.SetProject(project);
    if (!extractor.ExportTiffFile(folder + "/")) return CommandFailed(extractor.GetLastError());
    const glm::ivec3 size = ProjectIO::GetSourceVoxels(project);
    printf("Masks: %d x %d x %d\n", size.x, size.y, size.z);
    return 0;
}

}  // namespace QvApp
