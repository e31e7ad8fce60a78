// Members of the volume sources: the reader interface, the provider, the readers and the
// filters. Every reader operation calls through the object's virtual table (the handle is the
// reader's IReader, sources/bindings/readerexports.h), so an export named after one class runs
// the object's own implementation; a provider without a reader, or a reader whose file did
// not open, answers every one of them with an empty or default value. A block read outside
// an opened source's extent or frames is refused as an out-of-range argument.
%{
#include "bindings/readerexports.h"
%}

// The readers and filters derive from the interface alone (SWIGUpcast returns the address).
%extend IReader {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame, int level) { return QvBindings::AsReader($self).ReadBlock(offset, size, frame, level); }
    glm::ivec3 GetSize() { return QvBindings::AsReader($self).GetSize(); }
    int GetFrameCount() { return QvBindings::AsReader($self).GetFrameCount(); }
    glm::vec3 GetVoxelDimensions() { return QvBindings::AsReader($self).GetVoxelDimensions(); }
    glm::vec3 GetVoxelDimensions(const std::string& unit) { return QvBindings::AsReader($self).GetVoxelDimensions(unit); }
    int GetDataType() { return static_cast<int>(QvBindings::AsReader($self).GetDataType()); }
    int GetChannelsCount() { return static_cast<int>(QvBindings::AsReader($self).GetChannelsCount()); }
    bool HasSupportOfArbitraryReads() { return QvBindings::AsReader($self).HasSupportOfArbitraryReads(); }
    size_t GetBytesPerVoxel() { return QvBindings::AsReader($self).GetBytesPerVoxel(); }
    size_t GetDataSizeForBlock(glm::ivec3 size) { return QvBindings::AsReader($self).GetDataSizeForBlock(size); }
    int GetResolutionLayersCount() { return QvBindings::AsReader($self).GetResolutionLayersCount(); }
    float GetSampleMagnitude() { return QvBindings::AsReader($self).GetSampleMagnitude(); }
    void SetSampleMagnitude(float magnitude) { QvBindings::AsReader($self).SetSampleMagnitude(magnitude); }
    std::vector< std::string > GetChannelNames() { return QvBindings::AsReader($self).GetChannelNames(); }
    std::vector< int > GetIncludedChannels() { return QvBindings::AsReader($self).GetIncludedChannels(); }
    void SetIncludedChannels(const std::vector< int >& channels) { QvBindings::AsReader($self).SetIncludedChannels(channels); }
    HDF5Reader* GetNativeHDF5Reader() { return QvBindings::AsReader($self).GetNativeHDF5Reader(); }
}
%extend DataProvider {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
    glm::ivec3 GetSize() { return QvBindings::AsReader($self).GetSize(); }
    int GetFrameCount() { return QvBindings::AsReader($self).GetFrameCount(); }
    glm::vec3 GetVoxelDimensions() { return QvBindings::AsReader($self).GetVoxelDimensions(); }
    int GetDataType() { return static_cast<int>(QvBindings::AsReader($self).GetDataType()); }
    int GetChannelsCount() { return static_cast<int>(QvBindings::AsReader($self).GetChannelsCount()); }
    bool HasSupportOfArbitraryReads() { return QvBindings::AsReader($self).HasSupportOfArbitraryReads(); }
    size_t GetBytesPerVoxel() { return QvBindings::AsReader($self).GetBytesPerVoxel(); }
    size_t GetDataSizeForBlock(glm::ivec3 size) { return QvBindings::AsReader($self).GetDataSizeForBlock(size); }
    int GetResolutionLayersCount() { return QvBindings::AsReader($self).GetResolutionLayersCount(); }
    float GetSampleMagnitude() { return QvBindings::AsReader($self).GetSampleMagnitude(); }
    void SetSampleMagnitude(float magnitude) { QvBindings::AsReader($self).SetSampleMagnitude(magnitude); }
    std::vector< std::string > GetChannelNames() { return QvBindings::AsReader($self).GetChannelNames(); }
    std::vector< int > GetIncludedChannels() { return QvBindings::AsReader($self).GetIncludedChannels(); }
    void SetIncludedChannels(const std::vector< int >& channels) { QvBindings::AsReader($self).SetIncludedChannels(channels); }
    HDF5Reader* GetNativeHDF5Reader() { return QvBindings::AsReader($self).GetNativeHDF5Reader(); }
}
%extend TIFFReader {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
    glm::ivec3 GetSize() { return QvBindings::AsReader($self).GetSize(); }
    int GetFrameCount() { return QvBindings::AsReader($self).GetFrameCount(); }
    int GetDataType() { return static_cast<int>(QvBindings::AsReader($self).GetDataType()); }
    int GetChannelsCount() { return static_cast<int>(QvBindings::AsReader($self).GetChannelsCount()); }
    bool HasSupportOfArbitraryReads() { return QvBindings::AsReader($self).HasSupportOfArbitraryReads(); }
    std::vector< std::string > GetChannelNames() { return QvBindings::AsReader($self).GetChannelNames(); }
    void SetIncludedChannels(const std::vector< int >& channels) { QvBindings::AsReader($self).SetIncludedChannels(channels); }
}
%extend PNGReader {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
    glm::ivec3 GetSize() { return QvBindings::AsReader($self).GetSize(); }
    int GetFrameCount() { return QvBindings::AsReader($self).GetFrameCount(); }
    int GetDataType() { return static_cast<int>(QvBindings::AsReader($self).GetDataType()); }
    int GetChannelsCount() { return static_cast<int>(QvBindings::AsReader($self).GetChannelsCount()); }
    bool HasSupportOfArbitraryReads() { return QvBindings::AsReader($self).HasSupportOfArbitraryReads(); }
}
%extend JPEGReader {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
    glm::ivec3 GetSize() { return QvBindings::AsReader($self).GetSize(); }
    int GetFrameCount() { return QvBindings::AsReader($self).GetFrameCount(); }
    int GetDataType() { return static_cast<int>(QvBindings::AsReader($self).GetDataType()); }
    int GetChannelsCount() { return static_cast<int>(QvBindings::AsReader($self).GetChannelsCount()); }
    bool HasSupportOfArbitraryReads() { return QvBindings::AsReader($self).HasSupportOfArbitraryReads(); }
}
%extend DICOMReader {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
    glm::ivec3 GetSize() { return QvBindings::AsReader($self).GetSize(); }
    int GetFrameCount() { return QvBindings::AsReader($self).GetFrameCount(); }
    glm::vec3 GetVoxelDimensions() { return QvBindings::AsReader($self).GetVoxelDimensions(); }
    int GetDataType() { return static_cast<int>(QvBindings::AsReader($self).GetDataType()); }
    int GetChannelsCount() { return static_cast<int>(QvBindings::AsReader($self).GetChannelsCount()); }
    bool HasSupportOfArbitraryReads() { return QvBindings::AsReader($self).HasSupportOfArbitraryReads(); }
}
%extend HDF5Reader {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame, int level) { return QvBindings::AsReader($self).ReadBlock(offset, size, frame, level); }
    glm::ivec3 GetSize() { return QvBindings::AsReader($self).GetSize(); }
    int GetFrameCount() { return QvBindings::AsReader($self).GetFrameCount(); }
    glm::vec3 GetVoxelDimensions() { return QvBindings::AsReader($self).GetVoxelDimensions(); }
    int GetDataType() { return static_cast<int>(QvBindings::AsReader($self).GetDataType()); }
    int GetChannelsCount() { return static_cast<int>(QvBindings::AsReader($self).GetChannelsCount()); }
    bool HasSupportOfArbitraryReads() { return QvBindings::AsReader($self).HasSupportOfArbitraryReads(); }
    int GetResolutionLayersCount() { return QvBindings::AsReader($self).GetResolutionLayersCount(); }
    std::vector< std::string > GetChannelNames() { return QvBindings::AsReader($self).GetChannelNames(); }
    void SetIncludedChannels(const std::vector< int >& channels) { QvBindings::AsReader($self).SetIncludedChannels(channels); }
    HDF5Reader* GetNativeHDF5Reader() { return QvBindings::AsReader($self).GetNativeHDF5Reader(); }
}
%extend LIFReader {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
    glm::ivec3 GetSize() { return QvBindings::AsReader($self).GetSize(); }
    int GetFrameCount() { return QvBindings::AsReader($self).GetFrameCount(); }
    glm::vec3 GetVoxelDimensions() { return QvBindings::AsReader($self).GetVoxelDimensions(); }
    int GetDataType() { return static_cast<int>(QvBindings::AsReader($self).GetDataType()); }
    int GetChannelsCount() { return static_cast<int>(QvBindings::AsReader($self).GetChannelsCount()); }
    bool HasSupportOfArbitraryReads() { return QvBindings::AsReader($self).HasSupportOfArbitraryReads(); }
}
%extend CZIReader {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
    glm::ivec3 GetSize() { return QvBindings::AsReader($self).GetSize(); }
    int GetFrameCount() { return QvBindings::AsReader($self).GetFrameCount(); }
    glm::vec3 GetVoxelDimensions() { return QvBindings::AsReader($self).GetVoxelDimensions(); }
    int GetDataType() { return static_cast<int>(QvBindings::AsReader($self).GetDataType()); }
    int GetChannelsCount() { return static_cast<int>(QvBindings::AsReader($self).GetChannelsCount()); }
    bool HasSupportOfArbitraryReads() { return QvBindings::AsReader($self).HasSupportOfArbitraryReads(); }
    std::vector< std::string > GetChannelNames() { return QvBindings::AsReader($self).GetChannelNames(); }
}
%extend OlympusReader {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
    glm::ivec3 GetSize() { return QvBindings::AsReader($self).GetSize(); }
    int GetFrameCount() { return QvBindings::AsReader($self).GetFrameCount(); }
    int GetDataType() { return static_cast<int>(QvBindings::AsReader($self).GetDataType()); }
    int GetChannelsCount() { return static_cast<int>(QvBindings::AsReader($self).GetChannelsCount()); }
    bool HasSupportOfArbitraryReads() { return QvBindings::AsReader($self).HasSupportOfArbitraryReads(); }
    std::vector< std::string > GetChannelNames() { return QvBindings::AsReader($self).GetChannelNames(); }
    void SetIncludedChannels(const std::vector< int >& channels) { QvBindings::AsReader($self).SetIncludedChannels(channels); }
}
%extend Nd2Reader {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
    glm::ivec3 GetSize() { return QvBindings::AsReader($self).GetSize(); }
    int GetFrameCount() { return QvBindings::AsReader($self).GetFrameCount(); }
    glm::vec3 GetVoxelDimensions() { return QvBindings::AsReader($self).GetVoxelDimensions(); }
    int GetDataType() { return static_cast<int>(QvBindings::AsReader($self).GetDataType()); }
    int GetChannelsCount() { return static_cast<int>(QvBindings::AsReader($self).GetChannelsCount()); }
    bool HasSupportOfArbitraryReads() { return QvBindings::AsReader($self).HasSupportOfArbitraryReads(); }
}
%extend BossDBReader {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
    glm::ivec3 GetSize() { return QvBindings::AsReader($self).GetSize(); }
    int GetFrameCount() { return QvBindings::AsReader($self).GetFrameCount(); }
    glm::vec3 GetVoxelDimensions() { return QvBindings::AsReader($self).GetVoxelDimensions(); }
    int GetDataType() { return static_cast<int>(QvBindings::AsReader($self).GetDataType()); }
    int GetChannelsCount() { return static_cast<int>(QvBindings::AsReader($self).GetChannelsCount()); }
    bool HasSupportOfArbitraryReads() { return QvBindings::AsReader($self).HasSupportOfArbitraryReads(); }
    std::vector< std::string > GetChannelNames() { return QvBindings::AsReader($self).GetChannelNames(); }
    void SetIncludedChannels(const std::vector< int >& channels) { QvBindings::AsReader($self).SetIncludedChannels(channels); }
}
%extend EmptyReader {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
    glm::ivec3 GetSize() { return QvBindings::AsReader($self).GetSize(); }
    int GetFrameCount() { return QvBindings::AsReader($self).GetFrameCount(); }
    int GetDataType() { return static_cast<int>(QvBindings::AsReader($self).GetDataType()); }
    int GetChannelsCount() { return static_cast<int>(QvBindings::AsReader($self).GetChannelsCount()); }
    bool HasSupportOfArbitraryReads() { return QvBindings::AsReader($self).HasSupportOfArbitraryReads(); }
}
%extend ProjectExtractorReader {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
    glm::ivec3 GetSize() { return QvBindings::AsReader($self).GetSize(); }
    int GetFrameCount() { return QvBindings::AsReader($self).GetFrameCount(); }
    int GetDataType() { return static_cast<int>(QvBindings::AsReader($self).GetDataType()); }
    int GetChannelsCount() { return static_cast<int>(QvBindings::AsReader($self).GetChannelsCount()); }
    bool HasSupportOfArbitraryReads() { return QvBindings::AsReader($self).HasSupportOfArbitraryReads(); }
    void SetIncludedChannels(const std::vector< int >& channels) { QvBindings::AsReader($self).SetIncludedChannels(channels); }
}
%extend CombinedVolumeReader {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
    glm::ivec3 GetSize() { return QvBindings::AsReader($self).GetSize(); }
    int GetFrameCount() { return QvBindings::AsReader($self).GetFrameCount(); }
    int GetDataType() { return static_cast<int>(QvBindings::AsReader($self).GetDataType()); }
    int GetChannelsCount() { return static_cast<int>(QvBindings::AsReader($self).GetChannelsCount()); }
    bool HasSupportOfArbitraryReads() { return QvBindings::AsReader($self).HasSupportOfArbitraryReads(); }
    float GetSampleMagnitude() { return QvBindings::AsReader($self).GetSampleMagnitude(); }
    void SetSampleMagnitude(float magnitude) { QvBindings::AsReader($self).SetSampleMagnitude(magnitude); }
}
%extend ChannelCombiner2 {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
    int GetChannelsCount() { return static_cast<int>(QvBindings::AsReader($self).GetChannelsCount()); }
}
%extend ChannelCombiner3 {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
    int GetChannelsCount() { return static_cast<int>(QvBindings::AsReader($self).GetChannelsCount()); }
}
%extend ChannelCombiner4 {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
    int GetChannelsCount() { return static_cast<int>(QvBindings::AsReader($self).GetChannelsCount()); }
}
%extend ChannelExtracter {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
    int GetChannelsCount() { return static_cast<int>(QvBindings::AsReader($self).GetChannelsCount()); }
}
%extend ConvertorTo8Bit {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
    int GetDataType() { return static_cast<int>(QvBindings::AsReader($self).GetDataType()); }
}
%extend ConverterTo16Bit {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
    int GetDataType() { return static_cast<int>(QvBindings::AsReader($self).GetDataType()); }
}
%extend ConverterToFloat {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
    int GetDataType() { return static_cast<int>(QvBindings::AsReader($self).GetDataType()); }
}
%extend ColorInverse {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
}
%extend LinearTransform {
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) { return QvBindings::ReadBlock(QvBindings::AsReader($self), offset, size, frame); }
}

%extend DataProvider {
    bool Valid() { return $self->Valid(); }
    // One more reference to the provider's reader (an empty pointer without one).
    IReaderPtr GetReader() { return $self->GetReader(); }
    Raster ReadBlockAtResolution(glm::ivec3 offset, glm::ivec3 size, int frame, int level) {
        return $self->ReadBlockAtResolution(offset, size, frame, level);
    }
}

// Opening: a reader is empty until one of these has run; failures are the reader's own.
%extend TIFFReader {
    void OpenFile(const std::string& path) { QvBindings::RaiseRefused($self->OpenFile(path)); }
    void OpenFiles(const std::vector< std::string >& paths, bool timeSeries) {
        QvBindings::RaiseRefused($self->OpenFiles(paths, timeSeries));
    }
}
%extend PNGReader {
    void OpenFiles(const std::vector< std::string >& paths) { (void)$self->OpenFiles(paths); }
}
%extend JPEGReader {
    void OpenFiles(const std::vector< std::string >& paths) { (void)$self->OpenFiles(paths); }
}
%extend DICOMReader {
    void OpenFiles(const std::vector< std::string >& paths) { (void)$self->OpenFiles(paths); }
    static void RegisterDecoderCodecs() { DICOMReader::RegisterDecoderCodecs(); }
    static void CleanupDecoderCodecs() { DICOMReader::CleanupDecoderCodecs(); }
    bool GetDICOMFileInfo(const std::string& path, DICOMFileInfo& info) { return $self->GetDICOMFileInfo(path, info); }
}
%extend HDF5Reader {
    void OpenFile(const std::string& path) { (void)$self->OpenFile(path); }
    Raster ReadBlockOfChannel(glm::ivec3 offset, glm::ivec3 size, int frame, int channel, int level) {
        return $self->ReadBlockOfChannel(offset, size, frame, channel, level);
    }
    std::string GetUnits() { return $self->GetUnits(); }
    float GetDataRangeUsage() { return $self->GetDataRangeUsage(); }
    // The file's spot groups and filaments; empty (the reason logged) for what cannot be read.
    std::vector< std::vector< glm::vec3 > > GetCounts() { return $self->GetCounts(); }
    SWCP::Graph GetSWCGraph() { return $self->GetSWCGraph(); }
}
%extend LIFReader {
    void OpenFile(const std::string& path) { (void)$self->OpenFile(path); }
}
%extend OlympusReader {
    void OpenFile(const std::string& path) { (void)$self->OpenFile(path); }
}
%extend CZIReader {
    bool OpenFile(const std::string& path) { return $self->OpenFile(path).IsOk(); }
    bool IsTiled() { return $self->IsTiled(); }
}
%extend Nd2Reader {
    void OpenFile(const std::string& path) { (void)$self->OpenFile(path); }
    // The hosts' name for whether the reader holds a file.
    bool LastOpenFileSucceeded() { return $self->IsOpen(); }
}
// The colours and render settings of a volume project carried over to the project made from
// its region; false (logged) without a project or for a preset or channels it cannot use.
%extend ProjectExtractorReader {
    static bool CopyColorsToROIProject(VoxelProject* project, ProjectIO::Project roiProject, int shaderPreset,
                                       const std::vector< int >& keptChannels) {
        return QvBindings::CopyColorsToROIProject(project, std::move(roiProject), shaderPreset, keptChannels);
    }
}
%extend BossDBReader {
    std::vector< std::string > GetCollections() { return $self->GetCollections(); }
    std::vector< std::string > GetCollectionExperiments(const std::string& collection) {
        return $self->GetCollectionExperiments(collection);
    }
    std::vector< std::string > GetCollectionExperimentsChannels(const std::string& collection,
                                                                const std::string& experiment) {
        return $self->GetCollectionExperimentsChannels(collection, experiment);
    }
    int GetChannelBitDepth(const std::string& collection, const std::string& experiment, const std::string& channel) {
        return $self->GetChannelBitDepth(collection, experiment, channel);
    }
    void OpenExperiment(const std::string& collection, const std::string& experiment, const std::string& channel,
                        glm::ivec3 offset, glm::ivec3 size) {
        (void)$self->OpenExperiment(collection, experiment, channel, offset, size);
    }
    glm::ivec3 GetTotalSize() { return $self->GetTotalSize(); }
    std::string GetVoxelUnit() { return $self->GetVoxelUnit(); }
}

// The factories: each returns a provider over a new reader opened on the calling thread,
// also when the open failed (the reader then reports size 0 and reads nothing).
%{
#include "voxels/bossdbreader.h"
#include "voxels/channelfilters.h"
#include "voxels/czireader.h"
#include "voxels/dicomreader.h"
#include "voxels/emptyreader.h"
#include "voxels/hdf5reader.h"
#include "voxels/jpegreader.h"
#include "voxels/lifreader.h"
#include "voxels/nd2reader.h"
#include "voxels/olympushelpers/framemanager.h"
#include "voxels/pngreader.h"
#include "voxels/tiffreader.h"
%}
DataProvider OpenEmptyReader();
DataProvider OpenEmptyReader(const glm::ivec3& size, ProjectIO::Channels channels, ProjectIO::DataType dataType,
                             int frames = 1);

// The filters: each shares its sources' readers, so a source handle may be deleted at once.
DataProvider ConvertTo8Bit(DataProvider provider);
DataProvider ConvertTo16Bit(DataProvider provider);
DataProvider ConvertToFloat(DataProvider provider);
DataProvider Invert(DataProvider provider);
DataProvider ApplyTransform(DataProvider provider, float scale, float offset);
DataProvider Combine2(DataProvider a, DataProvider b);
DataProvider Combine3(DataProvider a, DataProvider b, DataProvider c);
DataProvider Combine4(DataProvider a, DataProvider b, DataProvider c, DataProvider d);

%rename(GetBossDBDataProvider) QvBindings::GetBossDBDataProvider;
%rename(OpenHDF5) QvBindings::OpenHDF5;
%rename(OpenLIF) QvBindings::OpenLIF;
%rename(OpenOlympus) QvBindings::OpenOlympus;
%rename(OpenCZI) QvBindings::OpenCZI;
%rename(OpenNd2) QvBindings::OpenNd2;
%rename(OpenTIFF) QvBindings::OpenTIFF;
%rename(OpenTIFFs) QvBindings::OpenTIFFs;
%rename(OpenPNGs) QvBindings::OpenPNGs;
%rename(OpenJPEGs) QvBindings::OpenJPEGs;
%rename(OpenDICOMs) QvBindings::OpenDICOMs;
%rename(ExtractChannel) QvBindings::ExtractChannel;
%rename(GetCombinedDataProvider) QvBindings::GetCombinedDataProvider;
%rename(GetProjectExtractorDataProvider) QvBindings::GetProjectExtractorDataProvider;
%rename(DataTypeAndChannelToRasterType) QvBindings::DataTypeAndChannelToRasterType;
%rename(RasterTypeToDataTypeAndChannel) QvBindings::RasterTypeToDataTypeAndChannel;
%rename(GetDataTypeAsString) QvBindings::GetDataTypeAsString;
namespace QvBindings {
DataProvider GetBossDBDataProvider(const std::string& collection, const std::string& experiment,
                                   const std::string& channel, glm::ivec3 offset, glm::ivec3 size);
DataProvider OpenHDF5(std::string path);
DataProvider OpenLIF(std::string path);
DataProvider OpenOlympus(std::string path);
DataProvider OpenCZI(const std::string& path);
DataProvider OpenNd2(std::string path);
DataProvider OpenTIFF(std::string path);
DataProvider OpenTIFFs(std::vector< std::string > paths, bool timeSeries);
DataProvider OpenPNGs(std::vector< std::string > paths);
DataProvider OpenJPEGs(std::vector< std::string > paths);
DataProvider OpenDICOMs(std::vector< std::string > paths);
DataProvider ExtractChannel(DataProvider provider, int channel);
DataProvider GetCombinedDataProvider(Core& core);
DataProvider GetProjectExtractorDataProvider(Core& core);
int DataTypeAndChannelToRasterType(int dataType, int channels);
void RasterTypeToDataTypeAndChannel(int rasterType, ProjectIO::DataType& dataType, ProjectIO::Channels& channels);
std::string GetDataTypeAsString(int dataType);
}

// One DICOM file's header record. The byte vectors are the host's (Raster2PNG gives one).
%extend DICOMFileInfo {
    bool GetData(std::vector< uint8_t >& data) { return $self->GetData(data); }
    // Reads `size` bytes from the pixel offset plus `skip` into the vector, never past its end.
    bool GetData(std::vector< uint8_t >& data, unsigned int size, unsigned int skip) {
        return $self->GetData(data, size, skip);
    }
    bool GetJ2kData(std::vector< uint8_t >& data) { return $self->GetJ2kData(data); }
    unsigned int GetDataSize() { return $self->GetDataSize(); }
    unsigned int GetOffsetToData() { return $self->GetOffsetToData(); }
    void SetOffsetToData(unsigned int offset) { $self->SetOffsetToData(offset); }
}
// The decoded image's pixel address. One the host stores is only viewed: the record never
// frees it.
%extend DICOMReader::Description {
    unsigned char* m_pData;
}
%{
inline unsigned char* DICOMReader_Description_m_pData_get(DICOMReader::Description* description) {
    return description->m_pData.get();
}
inline void DICOMReader_Description_m_pData_set(DICOMReader::Description* description, unsigned char* pixels) {
    description->m_pData = std::shared_ptr<uint8_t[]>(pixels, [](uint8_t*) {});
}
%}

// The size of the buffers metadata keys are formatted in.
%rename(MAX_KEY_get) QvBindings::MaxKeySize;
%{
#include "projectfileio/dbaccessor.h"
namespace QvBindings {
inline int MaxKeySize() { return static_cast<int>(ProjectIO::DBAccessor::k_keyBufferSize); }
}
%}
namespace QvBindings {
int MaxKeySize();
}

// A numbered file series.
%extend DirectoryDescription {
    void InspectByReferenceFile(const std::string& path) { $self->InspectByReferenceFile(path); }
    int GetFileType() { return static_cast<int>($self->GetFileType()); }
    std::vector< std::string > GetFileList() { return $self->GetFileList(); }
    std::string GetTemplateString() { return $self->GetTemplateString(); }
    std::string GetOnlyReferenceFile() { return $self->GetOnlyReferenceFile(); }
    int GetKeyPosCount() { return $self->GetKeyPosCount(); }
    void SetKeyPos(int position) { $self->SetKeyPos(position); }
}
