#pragma once
// The abstract volume source and the value that the rest of the engine passes around
// instead of reader pointers.
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/raster.h"
#include "foundation/voxels/projectsampletypes.h"
#include "kzframework/kzstatus.h"

class HDF5Reader;

class IReader {
public:
    // Defaults to the full-resolution read; the level is not used.
    virtual Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame, int resolutionLevel);
    virtual Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) = 0;
    virtual glm::ivec3 GetSize() const = 0;
    virtual int GetFrameCount() const = 0;
    // (0, 0, 0); the unit is not used.
    virtual glm::vec3 GetVoxelDimensions(std::string unit);
    // (1, 1, 1).
    virtual glm::vec3 GetVoxelDimensions();
    virtual ProjectIO::DataType GetDataType() const = 0;
    virtual ProjectIO::Channels GetChannelsCount() const = 0;
    virtual bool HasSupportOfArbitraryReads() const = 0;
    // Rows [firstRow, firstRow + rows) of plane z over the whole width; empty outside the
    // plane. Where HasSupportOfRowReads answers true only those rows are read; otherwise the
    // whole plane is read (or the box, with arbitrary reads) and the band cut from it.
    virtual Raster ReadRows(int firstRow, int rows, int z, int frame);
    // Whether ReadRows reads only the rows asked for; true where arbitrary reads are.
    virtual bool HasSupportOfRowReads() const;
    virtual size_t GetBytesPerVoxel() const;
    // An upper bound of the byte size of a block: width rounded up to a multiple of 4 voxels.
    virtual size_t GetDataSizeForBlock(const glm::ivec3& size) const;
    virtual int GetResolutionLayersCount() const;
    virtual float GetSampleMagnitude() const;
    virtual void SetSampleMagnitude(float magnitude);
    // What was added to every source value to store it unsigned (signed DICOM data): one
    // value for the whole source, so that equal source values stay equal voxels. 0 for most.
    virtual int32_t GetValueOffset() const { return 0; }
    // "Channel 1", "Channel 2", ...
    virtual std::vector<std::string> GetChannelNames();
    virtual std::vector<int> GetIncludedChannels() const;
    virtual void SetIncludedChannels(const std::vector<int>& channels);
    virtual HDF5Reader* GetNativeHDF5Reader();
    // Why the last read that answered an invalid raster failed, in words for the user;
    // empty when the reader does not say.
    virtual std::string GetLastError() const;
    // The same as a status: ok, or the reason, naming the file where the reader knows it.
    // By default made from GetLastError.
    virtual KZ::Status GetLastStatus() const;
    virtual ~IReader() = default;

protected:
    IReader() = default;
    IReader(const IReader&) = default;
    IReader& operator=(const IReader&) = default;

    std::vector<int> m_includedChannels;
};

using IReaderPtr = std::shared_ptr<IReader>;

// Answers the geometry and sample questions from the reader it wraps. Without a reader
// every such call is reported once per call (ReportMissingReader) and answers an empty or
// default value.
class ForwardingReader : public IReader {
public:
    glm::ivec3 GetSize() const override;
    int GetFrameCount() const override;
    using IReader::GetVoxelDimensions;
    glm::vec3 GetVoxelDimensions() override;
    ProjectIO::DataType GetDataType() const override;
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override;
    int GetResolutionLayersCount() const override;
    std::string GetLastError() const override;
    KZ::Status GetLastStatus() const override;

protected:
    ForwardingReader() = default;
    explicit ForwardingReader(IReaderPtr reader) : m_reader(std::move(reader)) {}
    ForwardingReader(const ForwardingReader&) = default;
    ForwardingReader& operator=(const ForwardingReader&) = default;

    // True when there is a reader; otherwise reports the operation and answers false.
    bool HasReader(const char* operation) const;
    virtual void ReportMissingReader(const char* operation) const = 0;

    IReaderPtr m_reader;
};

// Holds one shared reader and forwards to it. Without a reader every operation logs and
// answers an empty or default value.
class DataProvider : public ForwardingReader {
public:
    DataProvider() = default;
    DataProvider(IReaderPtr reader);  // NOLINT: providers are made from readers implicitly
    DataProvider(const DataProvider&) = default;
    DataProvider& operator=(const DataProvider&) = default;
    ~DataProvider() override = default;

    bool Valid() const { return m_reader != nullptr; }
    IReaderPtr GetReader() { return m_reader; }

    // The level form keeps the IReader default (the level is dropped); read a level with
    // ReadBlockAtResolution.
    using IReader::ReadBlock;
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) override;
    Raster ReadRows(int firstRow, int rows, int z, int frame) override;
    bool HasSupportOfRowReads() const override;
    size_t GetBytesPerVoxel() const override;
    size_t GetDataSizeForBlock(const glm::ivec3& size) const override;
    float GetSampleMagnitude() const override;
    void SetSampleMagnitude(float magnitude) override;
    int32_t GetValueOffset() const override { return m_reader ? m_reader->GetValueOffset() : 0; }
    std::vector<std::string> GetChannelNames() override;
    std::vector<int> GetIncludedChannels() const override;
    void SetIncludedChannels(const std::vector<int>& channels) override;
    HDF5Reader* GetNativeHDF5Reader() override;
    virtual Raster ReadBlockAtResolution(const glm::ivec3& offset, const glm::ivec3& size, int frame,
                                         int resolutionLevel);

private:
    void ReportMissingReader(const char* operation) const override;
};
