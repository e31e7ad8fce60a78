#pragma once
// The DICOM header parser: one forward pass over a file's data elements fills a
// DICOMFileInfo and locates the pixel data. No DICOM library is involved.
#include <cstdint>
#include <string>

#include <sys/stat.h>

#include <glm/vec2.hpp>

#include "foundation/voxels/dicomfileinfo.h"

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

class DICOMReader {
public:
    DICOMReader() = default;

    // Parses the header of the file at `path` into `info`. True when columns x rows x frames
    // is not zero. Damaged files (cut inside an element, lengths beyond the end) end the
    // parse with false and a log line; no length taken from the file is trusted.
    bool GetDICOMFileInfo(const std::string& path, DICOMFileInfo& info);
    static bool GetFileStats(const std::string& path, struct stat& status);

    static bool IsBigEndian() { return false; }
    static bool IsLittleEndian() { return true; }

    // The pixel spacing and slice thickness of the last parsed file that had them.
    glm::vec2 GetPixelSpacing() const { return m_pixelSpacing; }
    float GetSliceThickness() const { return m_sliceThickness; }

private:
    struct Element {
        uint16_t group = 0;
        uint16_t element = 0;
        DICOM_eType type = DICOM_UN;
        uint32_t length = 0;
    };

    bool ReadHeaderElemStart(DICOMStream& stream, Element& out, bool implicit, bool bigEndian);
    bool GetUInt(DICOMStream& stream, DICOM_eType type, uint32_t length, bool bigEndian, uint32_t& value);
    bool ReadSizedElement(DICOMStream& stream, std::string& value, uint32_t length);
    bool SkipUnusedElement(DICOMStream& stream, uint32_t length);
    bool ParseUndefLengthSequence(DICOMStream& stream, DICOMFileInfo& info, bool implicit, bool bigEndian, int depth);
    bool ActOnElement(DICOMStream& stream, const Element& e, DICOMFileInfo& info, bool implicit, bool bigEndian);
    bool LocatePixelData(DICOMStream& stream, Element e, DICOMFileInfo& info, bool implicit, bool bigEndian);
    bool SearchPixelData(DICOMStream& stream, DICOMFileInfo& info, bool bigEndian, uint32_t expected);

    glm::vec2 m_pixelSpacing{1.0f, 1.0f};
    float m_sliceThickness = 1.0f;
};
