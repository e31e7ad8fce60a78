#pragma once
// DICOM series as volumes. The header parser makes one forward pass over a file's data
// elements, fills a DICOMFileInfo and locates the pixel data (no DICOM library involved);
// the reader turns a list of files (one plane each, ordered by instance number) or one
// multi-frame file into whole planes of 8 or 16 bits per sample.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "voxels/dicomfileinfo.h"
#include "voxels/ireader.h"

// Value representations the parser tells apart. `Implicit` marks an element read without
// an explicit VR; UN also stands for any VR text not in the table.
enum DICOM_eType {
    DICOM_AE, DICOM_AS, DICOM_AT, DICOM_CS, DICOM_DA, DICOM_DS, DICOM_DT, DICOM_FL, DICOM_FD, DICOM_IS,
    DICOM_LO, DICOM_LT, DICOM_OB, DICOM_OW, DICOM_OF, DICOM_PN, DICOM_SH, DICOM_SL, DICOM_SQ, DICOM_SS,
    DICOM_ST, DICOM_TM, DICOM_UI, DICOM_UL, DICOM_US, DICOM_UT, DICOM_UN, DICOM_Implicit
};

// The texts of the first 27 values, in enumeration order.
extern const char* const k_dicomTypeNames[27];

class DICOMStream;

class DICOMReader : public IReader {
public:
    // One decoded plane (or a whole file's frames before one is cut out).
    struct Description {
        ProjectIO::DataType m_dataType = ProjectIO::UINT8;
        ProjectIO::Channels m_channels = static_cast<ProjectIO::Channels>(0);
        int32_t m_width = 0;
        int32_t m_height = 0;
        int32_t m_depth = 0;  // frames in the file
        int32_t m_bitDepth = 0;
        int16_t m_colorchannels = 0;
        // Rows of width x bytes per voxel, no padding; m_dataSize bytes. Shared so that a host
        // may point a record at pixels of its own without handing them over.
        std::shared_ptr<uint8_t[]> m_pData;
        size_t m_dataSize = 0;
        // Added to every signed sample to store it unsigned (half the stored range).
        int32_t m_valueOffset = 0;
        // 12 when the samples had 12 stored bits and were reduced to 8, else 0.
        int32_t m_reducedFrom = 0;
        // Why the plane could not be decoded, for the user; empty when it was.
        std::string m_failure;
    };

    DICOMReader() = default;

    // With `keep`, samples of 12 stored bits keep their values as 16-bit samples; by default
    // they are reduced to 8 bits (GetReducedFromBits then tells). Set before OpenFiles.
    void SetKeepStoredBits(bool keep) { m_keepStoredBits = keep; }
    // 12 when the opened series' 12-bit samples were reduced to 8 bits, else 0.
    int GetReducedFromBits() const { return m_reducedFrom; }
    // The window the series asks to be shown with (Window Center and Width of the first file),
    // in the voxel values the reader delivers: {lower, upper}. False when it states none.
    bool GetStatedWindow(float& lower, float& upper) const override;

    // Orders the files by their position along the slice normal, then instance number, then
    // path (none is left out; two files at one position are refused naming both), takes the
    // slice spacing from the positions (else the slice locations of the first two, or a
    // multi-frame file's grid frame offsets) and describes the volume by the first file's
    // first frame. Why not, naming the file, when that frame cannot be decoded.
    KZ::Status OpenFiles(const std::vector<std::string>& paths);

    // Whole planes only: offset (0, 0, z), size (width, height, 1). An empty Raster (logged)
    // for any other request or a plane that cannot be decoded or differs from the first.
    using IReader::ReadBlock;
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) override;
    glm::ivec3 GetSize() const override;
    int GetFrameCount() const override { return 1; }
    using IReader::GetVoxelDimensions;
    // Pixel spacing and, when the slice locations give one, the slice spacing; otherwise
    // the slice thickness.
    glm::vec3 GetVoxelDimensions() override;
    // In millimetres, where the first file states its pixel spacing.
    PhysicalVoxelSize GetPhysicalVoxelSize() override;
    ProjectIO::DataType GetDataType() const override { return m_description.m_dataType; }
    ProjectIO::Channels GetChannelsCount() const override { return m_description.m_channels; }
    // Where a source value of 0 lies among the delivered voxel values: half the stored range of
    // signed samples, reduced with them where 12 bits became 8.
    int32_t GetValueOffset() const override;
    bool HasSupportOfArbitraryReads() const override { return false; }
    int GetResolutionLayersCount() const override { return 1; }

    // The DICOM library's decoders (JPEG baseline, extended, progressive and lossless, JPEG-LS;
    // RLE is decoded by the reader itself). A second call does nothing; plane reads register
    // them when nobody has.
    static void RegisterDecoderCodecs();
    static void CleanupDecoderCodecs();

    // Parses the header of the file at `path` into `info`. True when columns x rows x frames
    // is not zero. Damaged files (cut inside an element, lengths beyond the end) end the
    // parse with false and a log line; no length taken from the file is trusted.
    bool GetDICOMFileInfo(const std::string& path, DICOMFileInfo& info);
    // Why the last GetDICOMFileInfo answered false for a file that starts as DICOM (damaged,
    // cut short, an unsupported transfer syntax); empty for a file that is no DICOM at all.
    const std::string& GetParseFailure() const { return m_parseFailure; }
    // Whether the last file parsed whole but is no image: its storage class is one without
    // pixel data (a DICOMDIR, a structure set, a report beside the images), and it has none.
    bool HeldNoImage() const { return m_heldNoImage; }
    static bool GetFileStats(const std::string& path, struct stat& status);

    static bool IsBigEndian() { return false; }
    static bool IsLittleEndian() { return true; }

    // The pixel spacing and slice thickness of the last parsed file that had them.
    glm::vec2 GetPixelSpacing() const { return {m_voxelSize.x, m_voxelSize.y}; }
    float GetSliceThickness() const { return m_voxelSize.z; }

private:
    // OpenFiles' steps; false with the reason noted.
    bool LoadSeries(const std::vector<std::string>& paths);
    struct Element {
        uint16_t group = 0;
        uint16_t element = 0;
        DICOM_eType type = DICOM_UN;
        uint32_t length = 0;
    };

    // Decodes frame `frameIndex` of one file (a single-frame file ignores the index). Empty
    // (logged) when it cannot; a damaged JPEG 2000 code stream throws std::logic_error.
    static Description ReadDICOM(const std::string& path, int frameIndex, bool keepStoredBits);
    Raster ReadImagePlane(int z);
    void TakeStatedWindow(const DICOMFileInfo& info);
    void Read(Raster& plane, const Description& description) const;
    void Cleanup();

    bool ReadHeaderElemStart(DICOMStream& stream, Element& out, bool implicit, bool bigEndian);
    bool GetUInt(DICOMStream& stream, DICOM_eType type, uint32_t length, bool bigEndian, uint32_t& value);
    bool ReadSizedElement(DICOMStream& stream, std::string& value, uint32_t length);
    bool SkipUnusedElement(DICOMStream& stream, uint32_t length);
    bool ParseUndefLengthSequence(DICOMStream& stream, DICOMFileInfo& info, bool implicit, bool bigEndian, int depth);
    bool ActOnElement(DICOMStream& stream, const Element& e, DICOMFileInfo& info, bool implicit, bool bigEndian);
    bool LocatePixelData(DICOMStream& stream, Element e, DICOMFileInfo& info, bool implicit, bool bigEndian);
    bool SearchPixelData(DICOMStream& stream, DICOMFileInfo& info, bool bigEndian, uint32_t expected);

    Description m_description;  // of the first file's first frame, without its data
    // x, y: Pixel Spacing; z: Slice Thickness, as met by the header parser.
    glm::vec3 m_voxelSize{1.0f, 1.0f, 1.0f};
    float m_sliceSpacing = 1.0f;
    // Whether m_sliceSpacing was measured (positions, slice locations, grid frame offsets).
    bool m_hasSliceSpacing = false;
    bool m_keepStoredBits = false;
    int m_reducedFrom = 0;
    // The first file's window, already in delivered voxel values.
    bool m_hasWindow = false;
    float m_windowLower = 0.0f;
    float m_windowUpper = 0.0f;
    // Whether the first file stated its pixel spacing, or the slice locations a spacing.
    bool m_hasPixelSpacing = false;
    bool m_hasThickness = false;
    std::string m_parseFailure;
    bool m_heldNoImage = false;
    std::vector<std::string> m_files;
    std::mutex m_mutex;
};

// A reader over the files of one series, or why its first plane cannot be decoded.
KZ::Result<DataProvider> OpenDICOMs(std::vector<std::string> files);
