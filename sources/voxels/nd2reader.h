#pragma once
// The reader of Nikon ND2 files through the ND2 library (platform/nd2sdk.h): the plane size
// and sample format from the file's attributes, the voxel size from its metadata, the z and
// time counts from its loop coordinates; boxes are copied out of whole planes. The library
// is not available on this platform, so only an installed call table opens files.
#include <cstdint>
#include <mutex>
#include <string>

#include "voxels/ireader.h"

class Nd2Reader : public IReader {
public:
    Nd2Reader() = default;
    Nd2Reader(const Nd2Reader&) = delete;
    Nd2Reader& operator=(const Nd2Reader&) = delete;
    ~Nd2Reader() override;

    // Ok, or why the file cannot be read, naming it: IOError when the library does not open
    // it (no ND2 file to the library), NotSupported when it opens but its planes are not read.
    virtual KZ::Status OpenFile(std::string path);
    // The library holds a file for this reader: the last open reached it, also where its
    // planes are refused. What the reader is now, not why an open failed (OpenFile says that).
    bool IsOpen() const { return m_file != 0; }

    using IReader::ReadBlock;
    // Planes outside the file and the parts of the box outside the plane stay zero; a
    // reader without a file refuses.
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) override;
    glm::ivec3 GetSize() const override { return {m_width, m_height, m_zCount}; }
    int GetFrameCount() const override { return m_frameCount; }
    using IReader::GetVoxelDimensions;
    glm::vec3 GetVoxelDimensions() override { return m_voxelSize; }
    // The axes' calibration, in micrometres, where the file states all three.
    PhysicalVoxelSize GetPhysicalVoxelSize() override { return m_physical; }
    // 8 bits in memory: UINT8, 16: UINT16, 32: FLOAT, anything else UINT16.
    ProjectIO::DataType GetDataType() const override;
    // "componentCount" 2, 3 or 4, else 1.
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override { return false; }

    // The library's sequence index of plane z of frame t.
    unsigned SequenceIndex(int z, int frame) const;
    bool IsTimeFirst() const { return m_timeFirst; }

private:
    uintptr_t m_file = 0;
    // From the attributes.
    int m_bitsPerComponent = 0;
    int m_componentCount = 0;
    glm::vec3 m_voxelSize{1.0f};
    PhysicalVoxelSize m_physical;
    int m_width = 0;
    int m_height = 0;
    int m_zCount = 0;
    int m_frameCount = 1;
    bool m_timeFirst = true;
    std::mutex m_mutex;
};

// The opened file, or why the library refused it, naming it.
KZ::Result<DataProvider> OpenNd2(std::string path);
