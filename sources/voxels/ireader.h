#pragma once
// The abstract volume source and the value that the rest of the engine passes around
// instead of reader pointers.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "voxels/raster.h"
#include "voxels/projectsampletypes.h"
#include "kzframework/kzresult.h"
#include "kzframework/kzstatus.h"

class HDF5Reader;

// The physical size of one voxel as a file states it, with its unit ("nm", "\xCE\xBCm", "mm",
// "m"). Unknown (a zero size) where the source does not store one.
struct PhysicalVoxelSize {
    glm::vec3 size{0.0f};
    std::string unit;
    bool Known() const { return size.x > 0.0f && size.y > 0.0f && size.z > 0.0f && !unit.empty(); }
    // The same size in the largest of m, mm, \xCE\xBCm and nm that keeps every component at 0.1
    // or more, to six significant digits: files that state one size in different units
    // give one project size. Unknown for a unit not among them.
    PhysicalVoxelSize Canonical() const;
};

// A read's failure reason, set on whichever thread failed and read on another.
class ReaderFailureNote {
public:
    ReaderFailureNote() = default;
    ReaderFailureNote(const ReaderFailureNote& other) : m_text(other.Get()) {}
    ReaderFailureNote& operator=(const ReaderFailureNote& other);
    void Set(std::string text);
    std::string Get() const;

private:
    mutable std::mutex m_mutex;
    std::string m_text;
};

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
    // What the file says one voxel measures; unknown by default.
    virtual PhysicalVoxelSize GetPhysicalVoxelSize() { return {}; }
    virtual ProjectIO::DataType GetDataType() const = 0;
    virtual ProjectIO::Channels GetChannelsCount() const = 0;
    virtual bool HasSupportOfArbitraryReads() const = 0;
    // Rows [firstRow, firstRow + rows) of plane z over the whole width; empty outside the
    // plane. Where HasSupportOfRowReads answers true only those rows are read; otherwise the
    // whole plane is read (or the box, with arbitrary reads) and the band cut from it.
    virtual Raster ReadRows(int firstRow, int rows, int z, int frame);
    // Voxels [m_x0, m_x0 + m_count) of every row of a band go to m_data + r * m_stride for the
    // band's row r; a band's spans lie in the plane, in order, and do not overlap.
    struct RowSpan {
        int m_x0 = 0;
        int m_count = 0;
        unsigned char* m_data = nullptr;
        size_t m_stride = 0;
    };
    // Reads rows [firstRow, firstRow + rows) of plane z and puts each row's spans in their
    // places; the voxels outside the spans are dropped. By default through ReadRows (a band
    // raster, then copies); readers that can read straight into the places do so. False when
    // the read failed (GetLastStatus says why) or the spans do not fit the plane.
    virtual bool ReadRowsInto(int firstRow, int rows, int z, int frame, const std::vector<RowSpan>& spans);
    // Whether ReadRows reads only the rows asked for; true where arbitrary reads are.
    virtual bool HasSupportOfRowReads() const;
    // Whether the bands of a plane are best read top to bottom, one after the other: rows
    // that decode as one stream (a large compressed strip), where a band read out of order
    // decodes every row above it again. False by default.
    virtual bool ReadsRowsInOrder() const { return false; }
    virtual size_t GetBytesPerVoxel() const;
    // An upper bound of the byte size of a block: width rounded up to a multiple of 4 voxels.
    virtual size_t GetDataSizeForBlock(const glm::ivec3& size) const;
    virtual int GetResolutionLayersCount() const;
    virtual float GetSampleMagnitude() const;
    virtual void SetSampleMagnitude(float magnitude);
    // What was added to every source value to store it unsigned (signed DICOM data): one
    // value for the whole source, so that equal source values stay equal voxels. 0 for most.
    virtual int32_t GetValueOffset() const { return 0; }
    // The window the source asks its data to be shown with, in delivered voxel values
    // ({lower, upper}); false when it states none.
    virtual bool GetStatedWindow(float& lower, float& upper) const {
        (void)lower;
        (void)upper;
        return false;
    }
    // "Channel 1", "Channel 2", ...
    virtual std::vector<std::string> GetChannelNames();
    virtual std::vector<int> GetIncludedChannels() const;
    virtual void SetIncludedChannels(const std::vector<int>& channels);
    virtual HDF5Reader* GetNativeHDF5Reader();
    // Why the last read that answered an invalid raster failed, in words for the user,
    // naming the file; by default the last NoteFailure.
    virtual std::string GetLastError() const;
    // The same as a status: ok, or the reason, naming the file where the reader knows it.
    // By default made from GetLastError.
    virtual KZ::Status GetLastStatus() const;
    virtual ~IReader() = default;

protected:
    IReader() = default;
    IReader(const IReader&) = default;
    IReader& operator=(const IReader&) = default;

    // Whether spans lie in a plane `width` voxels wide, in order and apart, each with a place.
    static bool SpansFit(const std::vector<RowSpan>& spans, int width);
    // Keeps "FILE: why" as the last failure (and logs it); the caller answers its failure.
    void NoteFailure(const std::string& path, const std::string& why) const;
    // What an open answers: ok when `opened`, else the reason the reader noted (naming the
    // file), or where it noted none that `path` cannot be read as `format`.
    KZ::Status OpenOutcome(bool opened, const std::string& path, const char* format) const;

    std::vector<int> m_includedChannels;
    mutable ReaderFailureNote m_failure;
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
    PhysicalVoxelSize GetPhysicalVoxelSize() override;
    ProjectIO::DataType GetDataType() const override;
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override;
    bool ReadsRowsInOrder() const override;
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
    bool ReadRowsInto(int firstRow, int rows, int z, int frame, const std::vector<RowSpan>& spans) override;
    bool HasSupportOfRowReads() const override;
    size_t GetBytesPerVoxel() const override;
    size_t GetDataSizeForBlock(const glm::ivec3& size) const override;
    float GetSampleMagnitude() const override;
    void SetSampleMagnitude(float magnitude) override;
    int32_t GetValueOffset() const override { return m_reader ? m_reader->GetValueOffset() : 0; }
    bool GetStatedWindow(float& lower, float& upper) const override {
        return m_reader && m_reader->GetStatedWindow(lower, upper);
    }
    std::vector<std::string> GetChannelNames() override;
    std::vector<int> GetIncludedChannels() const override;
    void SetIncludedChannels(const std::vector<int>& channels) override;
    HDF5Reader* GetNativeHDF5Reader() override;
    virtual Raster ReadBlockAtResolution(const glm::ivec3& offset, const glm::ivec3& size, int frame,
                                         int resolutionLevel);

    // The reads the rest of the engine goes through: the voxels, or why they could not be
    // read (naming the file where the reader knows it).
    KZ::Result<Raster> Read(const glm::ivec3& offset, const glm::ivec3& size, int frame);
    KZ::Result<Raster> ReadBand(int firstRow, int rows, int z, int frame);
    KZ::Status ReadInto(int firstRow, int rows, int z, int frame, const std::vector<RowSpan>& spans);

private:
    void ReportMissingReader(const char* operation) const override;
    KZ::Status ReadFailure(const std::string& what) const;
};
