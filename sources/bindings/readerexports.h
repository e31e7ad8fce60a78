#pragma once
// Volume sources as the exports reach them. A reader handle is the address of its IReader
// (every reader derives from it alone, first), so an export named after one reader class
// calls through the object's own virtual table whatever reader the handle names.
#include <cstdint>
#include <string>
#include <vector>

#include "voxels/ireader.h"
#include "projectfileio/project.h"

class Core;
class DataProvider;
class VoxelProject;

namespace QvBindings {

template <class T>
IReader& AsReader(T* handle) {
    return *reinterpret_cast<IReader*>(static_cast<void*>(handle));
}

// A block read (level 0) as the host asks for it. A box outside the source's extent (or of
// no voxels) and a frame it does not have are refused (RangeArgument: "offset", "size" or
// "frame", with the reason) rather than answered with an empty raster; a source that opened
// nothing (size 0) answers empty as before.
Raster ReadBlock(IReader& reader, const glm::ivec3& offset, const glm::ivec3& size, int frame);

// The open and the attached project of the Core read as one volume, through octree drivers
// whose host is the Core (its view and the projects' placement). Without both projects the
// provider's reader has opened nothing (size 0).
DataProvider GetCombinedDataProvider(Core& core);
// The current project's region as a source; empty without one.
DataProvider GetProjectExtractorDataProvider(Core& core);

// The volume project's colours and render settings into the project made from its region;
// false (logged) without a volume project.
bool CopyColorsToROIProject(VoxelProject* project, ProjectIO::Project roiProject, int shaderPreset,
                            const std::vector<int>& keptChannels);

// The factories of the readers whose engine factories give an empty provider when the open
// fails: here the provider over the reader is returned either way, as for every other
// factory, and the reader reports the failure itself (size 0, no voxels; the reason logged).
DataProvider OpenTIFF(std::string path);
DataProvider OpenTIFFs(std::vector<std::string> paths, bool timeSeries);
// The single-file readers' factories: the provider holds the reader even when the open
// failed (it then reports zero sizes and refuses reads; the reason logged and kept).
DataProvider OpenHDF5(std::string path);
DataProvider OpenLIF(std::string path);
DataProvider OpenOlympus(std::string path);
DataProvider OpenCZI(const std::string& path);
DataProvider OpenNd2(std::string path);
// The BossDB box as a provider; an empty one (the reason logged) when it cannot be read.
DataProvider GetBossDBDataProvider(const std::string& collection, const std::string& experiment,
                                   const std::string& channel, glm::ivec3 offset, glm::ivec3 size);
// A refused open as the exception the TIFF reader's exports raise.
void RaiseRefused(const KZ::Status& opened);
DataProvider OpenPNGs(std::vector<std::string> paths);
DataProvider OpenJPEGs(std::vector<std::string> paths);
DataProvider OpenDICOMs(std::vector<std::string> paths);

// The filter over one channel of the provider; a channel it does not have is refused as out
// of range ("channel") before any filter is made.
DataProvider ExtractChannel(DataProvider provider, int channel);

// The type codes, checked: a value outside the table gives -1 (both outputs for the pair).
int DataTypeAndChannelToRasterType(int dataType, int channels);
void RasterTypeToDataTypeAndChannel(int rasterType, ProjectIO::DataType& dataType, ProjectIO::Channels& channels);
std::string GetDataTypeAsString(int dataType);

}  // namespace QvBindings
