/*
 * Opens volume sources for the host, checks block reads against the source's extent and hands type
 * codes on to ProjectIO. The file openers make a reader and return it inside a DataProvider even
 * when the open is refused; only the BossDB opener answers a failure with an empty provider. The
 * TIFF and stack openers run through Opened, which turns a refusal or a standard exception into
 * one status for ReportFailure, while the single-file openers drop the status. Where a function
 * here shares its name with a global one, the leading :: in its body selects the global one.
 */
#include "bindings/readerexports.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "application/core/core.h"
#include "bindings/exportfailure.h"
#include "bindings/rangeargument.h"
#include "application/services/projects/coreoctreehost.h"
#include "application/services/projects/coreprojectextractor.h"
#include "application/services/projects/corejoinedprojects.h"
#include "storage/conversiondriver/projectextractorreader.h"
#include "volume/octreedriver/combinedvolumereader.h"
#include "voxels/channelfilters.h"
#include "voxels/bossdbreader.h"
#include "voxels/czireader.h"
#include "voxels/dicomreader.h"
#include "voxels/hdf5reader.h"
#include "voxels/lifreader.h"
#include "voxels/nd2reader.h"
#include "voxels/olympushelpers/framemanager.h"
#include "voxels/jpegreader.h"
#include "voxels/pngreader.h"
#include "voxels/tiffreader.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzstatus.h"
#include "voxels/projectsampletypes.h"
#include "projects/voxelproject/voxelprojectextractorsource.h"

namespace QvBindings {

namespace {

std::string Triple(const glm::ivec3& v, const char* between) {
    return std::to_string(v.x) + between + std::to_string(v.y) + between + std::to_string(v.z);
}

}  // namespace

// The checks run in a fixed order (size, offset, far side, frame), and the first that fails names
// the argument in the exception. The reader is asked for the block only once all have passed.
Raster ReadBlock(IReader& reader, const glm::ivec3& offset, const glm::ivec3& size, int frame) {
    const glm::ivec3 full = reader.GetSize();
    // A source without extent skips the checks: any box would be refused as outside it, whereas
    // here the reader gives its own answer.
    if (full.x <= 0 || full.y <= 0 || full.z <= 0) return reader.ReadBlock(offset, size, frame);
    // The texts are made only for a refusal: a read that passes allocates nothing here.
    const auto extent = [&] { return "the volume's " + Triple(full, " x ") + " voxels"; };
    const auto box = [&] { return "the box of " + Triple(size, " x ") + " voxels at (" + Triple(offset, ", ") + ")"; };
    // Tested before the offset, so a box that is wrong in both ways is reported as "size".
    if (size.x <= 0 || size.y <= 0 || size.z <= 0)
        throw RangeArgument("size", "a box of " + Triple(size, " x ") + " voxels holds none of " + extent());
    // The far bound is exclusive: on an axis of 100 voxels, offset 99 passes and 100 is refused.
    if (offset.x < 0 || offset.y < 0 || offset.z < 0 || offset.x >= full.x || offset.y >= full.y || offset.z >= full.z)
        throw RangeArgument("offset", box() + " begins outside " + extent());
    // The sum is made in 64 bits because two large ints could overflow in 32. On an axis of 100
    // voxels, offset 90 with size 10 gives 100 and passes; size 11 gives 101 and is refused.
    for (int a = 0; a < 3; ++a)
        if (int64_t(offset[a]) + size[a] > full[a]) throw RangeArgument("size", box() + " reaches beyond " + extent());
    // A reader that reports no frames counts as having one, so frame 0 can still be read and any
    // other is refused.
    const int frames = std::max(1, reader.GetFrameCount());
    if (frame < 0 || frame >= frames)
        throw RangeArgument("frame", "frame " + std::to_string(frame) + " is none of the volume's " +
                                         std::to_string(frames) + " (from 0)");
    return reader.ReadBlock(offset, size, frame);
}

DataProvider GetCombinedDataProvider(Core& core) {
    // The drivers keep the host's address: it goes with the reader, after it.
    auto host = std::make_shared<CoreOctreeHost>(core);
    JoinedProject open, attached;
    // The two projects are used only when GetCoreJoinedProjects returns true; otherwise the reader
    // is built on the host alone.
    CombinedVolumeReader* reader = GetCoreJoinedProjects(*core.Live().projects, open, attached)
                                       ? new CombinedVolumeReader(host.get(), open, attached)
                                       : new CombinedVolumeReader(host.get());
    // The deleter's capture shares ownership of the host. The reader is deleted inside the
    // deleter's body, while that capture still exists, so the host cannot go first; without the
    // capture it would be freed when this function returns.
    return DataProvider(IReaderPtr(reader, [host](IReader* joined) { delete joined; }));
}

DataProvider GetProjectExtractorDataProvider(Core& core) {
    return ::GetProjectExtractorDataProvider(MakeCoreProjectExtractorSource(&core));
}

bool CopyColorsToROIProject(VoxelProject* project, ProjectIO::Project roiProject, int shaderPreset,
                            const std::vector<int>& keptChannels) {
    // The source is tested rather than the project pointer, so whatever leaves no source to read
    // from ends as a reported failure with nothing copied.
    ProjectExtractorSourcePtr source = MakeProjectExtractorSource(project);
    if (!source)
        return ReportFailure(KZ::Status::InvalidArgument("The colours cannot be copied: there is no volume project."));
    return ProjectExtractorReader::CopyColorsToROIProject(*source, std::move(roiProject), shaderPreset, keptChannels);
}

namespace {

// A reader's open as one status, whether the reader threw or refused: "Could not
// open WHAT FIRST", and the reader's reason when it gave one.
template <class Open>
KZ::Status Opened(const char* what, const std::string& first, Open open) {
    // With "TIFF file", "a.tif" and the reason "bad header", the message reads "Could not open
    // TIFF file a.tif: bad header".
    const std::string failed = std::string("Could not open ") + what + " " + first;
    try {
        const KZ::Status opened = open();
        if (opened.IsOk()) return opened;
        // A refusal without a message ends after the file name, with no dangling colon. The
        // reader's own status code is replaced by Corrupt; only its text survives.
        return KZ::Status::Corrupt(failed + (opened.GetMessage().empty() ? "" : ": " + opened.GetMessage()));
    } catch (const std::exception& e) {
        // Only exceptions derived from std::exception become a status; others pass through to the
        // caller.
        return KZ::Status::Corrupt(failed + ": " + e.what());
    }
}

// Gives the message something to name for an empty list, on which front() would be undefined.
std::string First(const std::vector<std::string>& paths) { return paths.empty() ? "(no file)" : paths.front(); }

// The stack readers answer whether they opened.
template <class Reader>
DataProvider OpenStack(const char* what, std::vector<std::string> paths) {
    auto reader = std::make_shared<Reader>();
    // The lambda holds paths by reference, which works because Opened calls it before returning.
    // The result of ReportFailure is not used, so a failed open still reaches the return below.
    ReportFailure(Opened(what, First(paths), [&] { return reader->OpenFiles(paths); }));
    return DataProvider(reader);
}

}  // namespace

DataProvider OpenTIFF(std::string path) {
    auto reader = std::make_shared<TIFFReader>();
    ReportFailure(Opened("TIFF file", path, [&] { return reader->OpenFile(path); }));
    return DataProvider(reader);
}

DataProvider OpenTIFFs(std::vector<std::string> paths, bool timeSeries) {
    auto reader = std::make_shared<TIFFReader>();
    ReportFailure(
        Opened("the TIFF series starting with", First(paths), [&] { return reader->OpenFiles(paths, timeSeries); }));
    return DataProvider(reader);
}

// An accepted open does nothing here. A refusal keeps only its message, since std::runtime_error
// carries no status code.
void RaiseRefused(const KZ::Status& opened) {
    if (!opened.IsOk()) throw std::runtime_error(opened.GetMessage());
}

// The caller names Reader, and Path is deduced as a value type, so a const reference arrives as a
// copy. Unlike Opened, nothing is caught here: if OpenFile throws, the exception leaves the opener
// and no provider is returned.
template <class Reader, class Path>
DataProvider OpenKept(Path path) {
    auto reader = std::make_shared<Reader>();
    (void)reader->OpenFile(std::move(path));
    return DataProvider(reader);
}

DataProvider GetBossDBDataProvider(const std::string& collection, const std::string& experiment,
                                   const std::string& channel, glm::ivec3 offset, glm::ivec3 size) {
    KZ::Result<DataProvider> opened = ::GetBossDBDataProvider(collection, experiment, channel, offset, size);
    if (opened) return std::move(opened).Value();
    // The message is passed as an argument to "%s", so a percent sign inside it is not read as a
    // format directive.
    Print(LogError, "%s", KZ::UserMessage(opened.GetStatus()).c_str());
    return DataProvider();
}

DataProvider OpenHDF5(std::string path) { return OpenKept<HDF5Reader>(std::move(path)); }
DataProvider OpenLIF(std::string path) { return OpenKept<LIFReader>(std::move(path)); }
DataProvider OpenOlympus(std::string path) { return OpenKept<OlympusReader>(std::move(path)); }
DataProvider OpenCZI(const std::string& path) { return OpenKept<CZIReader>(path); }
DataProvider OpenNd2(std::string path) { return OpenKept<Nd2Reader>(std::move(path)); }

DataProvider OpenPNGs(std::vector<std::string> paths) {
    return OpenStack<PNGReader>("the PNG stack starting with", std::move(paths));
}

DataProvider OpenJPEGs(std::vector<std::string> paths) {
    return OpenStack<JPEGReader>("the JPEG stack starting with", std::move(paths));
}

DataProvider OpenDICOMs(std::vector<std::string> paths) {
    return OpenStack<DICOMReader>("the DICOM series starting with", std::move(paths));
}

DataProvider ExtractChannel(DataProvider provider, int channel) {
    // Channels count from 0: with three channels, 0 to 2 pass and 3 is refused, and with none
    // every channel is. The cast keeps the comparison between signed integers.
    if (channel < 0 || channel >= static_cast<int>(provider.GetChannelsCount())) throw std::out_of_range("channel");
    return ::ExtractChannel(std::move(provider), channel);
}

// No range check is made here: the integers are cast as they come, and the answer for an unknown
// code is the one ProjectIO gives.
int DataTypeAndChannelToRasterType(int dataType, int channels) {
    return static_cast<int>(ProjectIO::DataTypeAndChannelToRasterType(static_cast<ProjectIO::DataType>(dataType),
                                                                      static_cast<ProjectIO::Channels>(channels)));
}

void RasterTypeToDataTypeAndChannel(int rasterType, ProjectIO::DataType& dataType, ProjectIO::Channels& channels) {
    ProjectIO::RasterTypeToDataTypeAndChannel(static_cast<RasterDataTypes::DataType>(rasterType), dataType, channels);
}

std::string GetDataTypeAsString(int dataType) {
    return ProjectIO::GetDataTypeAsString(static_cast<ProjectIO::DataType>(dataType));
}

}  // namespace QvBindings
