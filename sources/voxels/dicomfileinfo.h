#pragma once
// The per-file DICOM header record: the few header values the volume reader needs and
// where the pixel data sit in the file.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

class DICOMFileInfo {
public:
    // Leaves size, aspect and position at zero; the other numeric fields get the values of
    // the path constructor so that a record filled by a partial parse is still defined.
    DICOMFileInfo();
    explicit DICOMFileInfo(const std::string& path);
    DICOMFileInfo(const DICOMFileInfo&) = default;
    DICOMFileInfo& operator=(const DICOMFileInfo&) = default;
    ~DICOMFileInfo() = default;

    // Reads the uncompressed pixel bytes (resizes the vector to the data size).
    bool GetData(std::vector<unsigned char>& data) const;
    // Reads `size` bytes from the pixel offset plus `skip` into the start of the vector,
    // which must already hold them (never more than the vector holds is written).
    bool GetData(std::vector<unsigned char>& data, uint32_t size, uint32_t skip) const;
    // Everything from the pixel offset to the end of the file (a JPEG 2000 code stream).
    bool GetJ2kData(std::vector<unsigned char>& data) const;
    // The code stream of one frame of encapsulated JPEG 2000 pixel data: the fragments from
    // the one that starts frame `frameIndex` (a fragment opening with the start-of-code-stream
    // marker) up to the next such fragment. A file with one frame gives it for every index;
    // pixel data that are not encapsulated give GetJ2kData's bytes. False (logged) when the
    // frame does not exist or the file cannot be read.
    bool GetJ2kFrame(int frameIndex, std::vector<unsigned char>& data) const;

    void SetOffsetToData(uint32_t offset);
    uint32_t GetOffsetToData() const { return m_iOffsetToData; }
    uint32_t GetDataSize() const { return m_iDataSize; }
    // The bytes of the frames as stored: bits allocated / 8 x columns x samples x frames x
    // rows, in 32-bit arithmetic; uncompressed YBR_FULL_422 holds two samples a pixel.
    uint32_t ComputeDataSize() const;
    // Whether the samples are stored as YBR_FULL_422 with two pixels sharing their chroma
    // (uncompressed data; decoders give whole pixels).
    bool HasSharedChroma() const { return !m_bIsJPEGEncoded && m_iComponentCount == 3 && m_photometric == "YBR_FULL_422"; }

    bool m_bSigned = false;
    float m_fBias = 0.0f;
    float m_fScale = 1.0f;
    float m_fWindowWidth = 0.0f;
    float m_fWindowCenter = 0.0f;
    float m_fSliceLocation = 0.0f;
    int32_t m_iComponentCount = 1;
    int32_t m_iSeries = 0;
    // (0020,000E) Series Instance UID without padding; empty when the file names none. Two
    // series may share a Series Number (or both have none).
    std::string m_seriesUID;
    glm::vec3 m_fvPatientPosition{0.0f};
    // Whether (0020,0032) Image Position (Patient) was read, and (0020,0037) Image Orientation
    // (Patient): the row direction, then the column direction.
    bool m_hasPatientPosition = false;
    bool m_hasOrientation = false;
    std::array<float, 6> m_orientation{};
    // The first two values of (3004,000C) Grid Frame Offset Vector (multi-frame dose grids):
    // where frames 0 and 1 lie along the normal, in mm; m_frameOffsetCount of them were read.
    std::array<float, 2> m_frameOffsets{};
    int32_t m_frameOffsetCount = 0;
    glm::ivec3 m_ivSize{0, 0, 1};
    glm::vec3 m_fvfAspect{1.0f};
    int32_t m_iAllocated = 0;
    int32_t m_iStored = 0;
    int32_t m_iPlanarConfig = 0;
    bool m_bIsBigEndian = false;
    // Compressed pixel data: JPEG and JPEG-LS (decoded by the DICOM library), JPEG 2000, RLE.
    bool m_bIsJPEGEncoded = false;
    bool m_isJ2K = false;
    // The data set after the meta group is deflated: m_iOffsetToData counts in the inflated
    // bytes, where the pixel data are native little endian samples.
    bool m_deflated = false;
    uint64_t m_deflatedFrom = 0;  // the file offset where the deflate stream starts
    std::string m_strAcquDate;
    std::string m_strAcquTime;
    std::string m_strModality;
    std::string m_transferSyntax;  // its UID, as the meta group names it or as read
    std::string m_photometric;     // Photometric Interpretation, without padding
    // Window Center and Width were read (Window Width is stored negated in m_fWindowWidth).
    bool m_hasWindow = false;
    std::string m_strDesc;
    std::string m_strFileName;
    int32_t m_iImageIndex = 0;
    bool m_hasImageIndex = false;
    uint32_t m_iOffsetToData = 0;
    uint32_t m_iDataSize = 0;

private:
    // One item of encapsulated pixel data: where its value is in the file.
    struct Fragment {
        uint64_t offset;
        uint32_t length;
        bool startsFrame;  // the first, and those opening with FF `frameMarker`
    };
    // The items from the one whose value starts at the pixel offset to the end of the pixel
    // data. 1 when there are some, 0 when the pixel offset does not start an item's value,
    // -1 (logged) when the file cannot be read or an item runs past its end.
    int GetFragments(std::vector<Fragment>& fragments, uint8_t frameMarker) const;
    bool ReadFragment(const Fragment& fragment, std::vector<unsigned char>& data) const;
};
