#pragma once
// The reader of HDF5 files in the Imaris layout: a pyramid of resolution levels, time points
// and channels under "DataSet", the geometry as text attributes under "DataSetInfo", and
// spots and filaments under "Scene/Content". Any box at any level can be read, from several
// threads at once.
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "voxels/swcgraph.h"
#include "voxels/ireader.h"

class HDF5Reader : public IReader {
public:
    HDF5Reader();
    HDF5Reader(const HDF5Reader&) = delete;
    HDF5Reader& operator=(const HDF5Reader&) = delete;
    ~HDF5Reader() override;

    // Ok when the file has the layout this reader needs. A file that fails (missing groups,
    // a size attribute that is not a positive number, samples no voxel type holds, an image
    // data set smaller than the stated size) answers why, naming it, and leaves the reader
    // unopened: it answers zero sizes and refuses reads.
    KZ::Status OpenFile(std::string path);
    bool IsOpen() const { return m_fileId >= 0; }

    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame, int resolutionLevel) override;
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) override;
    // One channel of one box, one channel wide. Parts of the box beyond the stored data set
    // (the padding of a block) stay zero; a data set that is missing, smaller than its
    // level's size or of other samples than the image's fails the read (GetLastError).
    Raster ReadBlockOfChannel(const glm::ivec3& offset, const glm::ivec3& size, int frame, int channel,
                              int resolutionLevel);

    glm::ivec3 GetSize() const override { return m_size; }
    int GetFrameCount() const override { return m_frameCount; }
    using IReader::GetVoxelDimensions;
    glm::vec3 GetVoxelDimensions() override { return m_voxelSize; }
    // The extents over the voxel counts, in the file's unit (micrometres when it names none).
    PhysicalVoxelSize GetPhysicalVoxelSize() override;
    ProjectIO::DataType GetDataType() const override { return m_dataType; }
    // Signed 8- and 16-bit samples are stored unsigned, shifted by half their range (128,
    // 32768), as the DICOM reader stores signed data; 0 for every other sample type.
    int32_t GetValueOffset() const override { return m_valueOffset; }
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override { return true; }
    int GetResolutionLayersCount() const override { return m_resolutionLayers; }
    // "Channel <i>: <name>" for each delivered channel, the name from "DataSetInfo".
    std::vector<std::string> GetChannelNames() override;
    // The listed channels are delivered in the listed order; an empty list restores every
    // channel of the file.
    void SetIncludedChannels(const std::vector<int>& channels) override;
    HDF5Reader* GetNativeHDF5Reader() override { return this; }

    // The highest non-empty bin of the level-0 histograms over all frames and channels, as a
    // fraction of the 8-bit range (bin / 255).
    virtual float GetDataRangeUsage() const;
    // One list of spot positions per "Points<k>" group, shifted by the extent's origin.
    virtual std::vector<std::vector<glm::vec3>> GetCounts();
    // The vertices and segments of every "Filaments<k>" group. Each group's vertex ids are
    // offset by the vertices of the groups before it, so that ids stay unique in one graph.
    virtual SWCP::Graph GetSWCGraph();
    // The unit word of the image; "um" is reported as the Latin-1 micro sign and "m".
    virtual std::string GetUnits() { return m_units; }

    // Whether the HDF5 library guards itself for calls from several threads; when it does
    // not, every call of every reader goes through one process-wide lock.
    static bool LibraryIsThreadSafe();

private:
    // The open's steps; false with the reason noted.
    bool Load(std::string path);
    // Open handles of one kind (levels, time points, channels, data sets) and their users.
    struct HandleKind {
        std::mutex mutex;
        std::map<int64_t, int> users;
    };
    enum Kind { LevelKind = 0, TimePointKind = 1, ChannelKind = 2, DataSetKind = 3 };

    int64_t OpenCounted(Kind kind, int64_t parent, const std::string& name, bool dataSet);
    void ReleaseCounted(Kind kind, int64_t handle);
    std::vector<int> DeliveredChannels() const;
    void CloseAll();

    int64_t m_fileId = -1;
    int64_t m_dataSetGroup = -1;
    int64_t m_dataSetInfoGroup = -1;
    std::string m_path;
    glm::vec3 m_sizeF{0.0f};
    glm::vec3 m_voxelSize{0.0f};
    glm::vec3 m_offset{0.0f};
    glm::ivec3 m_size{0};
    int m_frameCount = 0;
    int m_resolutionLayers = 0;
    std::string m_units;
    ProjectIO::DataType m_dataType = ProjectIO::UINT8;
    // The samples of the image data sets as stored: HDF5 type class, bytes and sign. Every
    // data set read must hold the same kind.
    int m_sampleClass = -1;
    size_t m_sampleBytes = 0;
    bool m_signedSamples = false;
    int32_t m_valueOffset = 0;
    // Why the last OpenFile refused the file; said again by reads of the unopened reader.
    std::string m_openFailure;
    int m_fileChannelsCount = 0;
    int m_channelsCount = 0;
    std::array<HandleKind, 4> m_handles;
};

// The opened file, or why it cannot be read, naming it.
KZ::Result<DataProvider> OpenHDF5(std::string path);
