/*
 * Collects the bytes of a DICOM file in memory, in the order of the calls, and leaves writing them
 * to disk to the caller. Add and its variants put a header before the value through AddHeader,
 * while Raw appends bytes untouched for items, delimiters and deliberate damage. U16, U32 and Tag
 * follow the chosen encoding, whereas Le16 and Le32 stay little endian for the meta group and
 * implicit lengths.
 */
#pragma once
// Writes small DICOM files element by element, in any of the three uncompressed encodings.
#include <cstdint>
#include <cstring>
#include <string>

namespace QvTest {

class DicomTestFile {
public:
    enum class Encoding { ExplicitLittle, ImplicitLittle, ExplicitBig };

    // With `preamble`, the 128-byte preamble, "DICM" and a meta group naming `transferSyntax`
    // (and the storage class, where given).
    DicomTestFile(Encoding encoding, bool preamble, const std::string& transferSyntax = "",
                  const std::string& storageClass = "");

    // The value goes in as given, with no padding to even length and no byte swapping, so binary
    // values should come from this object's U16 or U32.
    DicomTestFile& Add(uint16_t group, uint16_t element, const char* vr, const std::string& value);
    DicomTestFile& AddUS(uint16_t group, uint16_t element, uint16_t value);
    // A header with an explicit length and no value (the caller appends what follows).
    DicomTestFile& AddHeader(uint16_t group, uint16_t element, const char* vr, uint32_t length);
    DicomTestFile& Raw(const std::string& bytes) { m_bytes += bytes; return *this; }
    // Columns, rows, bits allocated 16, one sample, then the pixel data (2 bytes a voxel).
    DicomTestFile& AddImage(uint16_t columns, uint16_t rows, const std::string& pixels);

    // Refers to the live buffer, which later calls extend; copy it to keep a snapshot.
    const std::string& Bytes() const { return m_bytes; }
    std::string Tag(uint16_t group, uint16_t element) const;
    std::string U16(uint16_t v) const;
    std::string U32(uint32_t v) const;

private:
    Encoding m_encoding;
    std::string m_bytes;
};

namespace DicomDetail {
inline std::string Le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
inline std::string Le32(uint32_t v) { return Le16(uint16_t(v & 0xFFFF)) + Le16(uint16_t(v >> 16)); }
// True for the VRs whose explicit header has two reserved bytes and a 32-bit length, 12 bytes in
// all instead of 8.
inline bool LongForm(const char* vr) {
    for (const char* l : {"OB", "OW", "OF", "SQ", "UT", "UN"})
        if (strcmp(vr, l) == 0) return true;
    return false;
}
}  // namespace DicomDetail
using namespace DicomDetail;

inline DicomTestFile::DicomTestFile(Encoding encoding, bool preamble, const std::string& transferSyntax,
                                    const std::string& storageClass)
    : m_encoding(encoding) {
    // Without a preamble both UIDs are ignored and the buffer starts empty.
    if (!preamble) return;
    m_bytes = std::string(128, '\0') + "DICM";
    // Built apart first, because the group length element that precedes it states its size: a
    // 19-character UID alone gives 8 + 19 = 27.
    std::string meta;
    if (!storageClass.empty())
        meta += Le16(2) + Le16(2) + "UI" + Le16(uint16_t(storageClass.size())) + storageClass;
    meta += Le16(2) + Le16(0x10) + "UI" + Le16(uint16_t(transferSyntax.size())) + transferSyntax;
    m_bytes += Le16(2) + Le16(0) + "UL" + Le16(4) + Le32(uint32_t(meta.size())) + meta;
}

inline std::string DicomTestFile::U16(uint16_t v) const {
    // 300 becomes 01 2C in big endian and 2C 01 in little endian.
    return m_encoding == Encoding::ExplicitBig ? std::string{char(v >> 8), char(v & 0xFF)} : Le16(v);
}

inline std::string DicomTestFile::U32(uint32_t v) const {
    return m_encoding == Encoding::ExplicitBig ? U16(uint16_t(v >> 16)) + U16(uint16_t(v & 0xFFFF))
                                               : Le32(v);
}

// Group and element are ordered separately: (7FE0,0010) is E0 7F 10 00 in little endian, not one
// swapped 32-bit number.
inline std::string DicomTestFile::Tag(uint16_t group, uint16_t element) const { return U16(group) + U16(element); }

inline DicomTestFile& DicomTestFile::AddHeader(uint16_t group, uint16_t element, const char* vr, uint32_t length) {
    m_bytes += Tag(group, element);
    // Implicit VR writes no VR, so `vr` may be empty here; the explicit branches read two
    // characters from it.
    if (m_encoding == Encoding::ImplicitLittle) {
        m_bytes += Le32(length);
    } else if (LongForm(vr)) {
        m_bytes += std::string(vr, 2) + std::string(2, '\0') + U32(length);
    } else {
        // The length field has 16 bits here, so values must stay below 65536 bytes; undefined
        // lengths need a long-form VR.
        m_bytes += std::string(vr, 2) + U16(uint16_t(length));
    }
    return *this;
}

inline DicomTestFile& DicomTestFile::Add(uint16_t group, uint16_t element, const char* vr, const std::string& value) {
    AddHeader(group, element, vr, uint32_t(value.size()));
    m_bytes += value;
    return *this;
}

inline DicomTestFile& DicomTestFile::AddUS(uint16_t group, uint16_t element, uint16_t value) {
    return Add(group, element, "US", U16(value));
}

// The pixels are appended as they are, and their size is not checked against columns * rows * 2.
inline DicomTestFile& DicomTestFile::AddImage(uint16_t columns, uint16_t rows, const std::string& pixels) {
    AddUS(0x0028, 0x0002, 1);
    AddUS(0x0028, 0x0010, rows);
    AddUS(0x0028, 0x0011, columns);
    AddUS(0x0028, 0x0100, 16);
    AddUS(0x0028, 0x0101, 12);
    return Add(0x7FE0, 0x0010, "OW", pixels);
}

}  // namespace QvTest
