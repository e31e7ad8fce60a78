/*
 * Reads the pixel bytes of a DICOM file from disk, using a layout and data offset stored
 * beforehand. SetOffsetToData derives the byte count from the size, bit depth and component count,
 * so those have to be set first. GetData then reads up to that many bytes, while GetJ2kData takes
 * everything from the offset to the end of the file. Each read opens the file again by its stored
 * name.
 */
#include "foundation/voxels/dicomfileinfo.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"

DICOMFileInfo::DICOMFileInfo() : m_fvPatientPosition(0.0f), m_ivSize(0, 0, 0), m_fvfAspect(0.0f) {}

DICOMFileInfo::DICOMFileInfo(const std::string& path) : m_strFileName(path) {}

uint32_t DICOMFileInfo::ComputeDataSize() const {
    // Bits to bytes: 16 allocated bits give 2, so a 512 x 512 x 1 image with one component takes
    // 524288 bytes.
    const uint32_t bytes = static_cast<uint32_t>(m_iAllocated / 8);
    return bytes * static_cast<uint32_t>(m_ivSize.x) * static_cast<uint32_t>(m_iComponentCount) *
           static_cast<uint32_t>(m_ivSize.z) * static_cast<uint32_t>(m_ivSize.y);
}

void DICOMFileInfo::SetOffsetToData(uint32_t offset) {
    m_iOffsetToData = offset;
    m_iDataSize = ComputeDataSize();
}

bool DICOMFileInfo::GetData(std::vector<unsigned char>& data) const {
    // The overload called next never grows the buffer, so it is sized first.
    data.resize(m_iDataSize);
    return GetData(data, m_iDataSize, 0);
}

// Reads at most data.size() bytes, and skip counts from the start of the pixel data, not of the
// file.
bool DICOMFileInfo::GetData(std::vector<unsigned char>& data, uint32_t size, uint32_t skip) const {
    KZ::DiskFile file(m_strFileName, KZ::IFile::FILE_READ);
    if (!file.Valid()) {
        QVWARN("Could not open DICOM file %s", m_strFileName.c_str());
        return false;
    }
    // A short read (the file is shorter than its header claims) leaves the rest as it was.
    const uint64_t count = std::min<uint64_t>(size, data.size());
    // Widening before the addition keeps a large offset plus skip from wrapping at 32 bits.
    file.Seek(static_cast<uint64_t>(m_iOffsetToData) + skip);
    if (count) file.Read(data.data(), count);
    return true;
}

bool DICOMFileInfo::GetJ2kData(std::vector<unsigned char>& data) const {
    KZ::DiskFile file(m_strFileName, KZ::IFile::FILE_READ);
    if (!file.Valid()) {
        QVWARN("Could not open DICOM file %s", m_strFileName.c_str());
        return false;
    }
    const uint64_t length = file.GetSize();
    // Both values are unsigned, so this test must precede the subtraction below. Equal values pass
    // and give an empty result with true.
    if (length < m_iOffsetToData) {
        QVWARN("DICOM file %s is shorter than its pixel data offset %u", m_strFileName.c_str(), m_iOffsetToData);
        return false;
    }
    data.resize(length - m_iOffsetToData);
    file.Seek(m_iOffsetToData);
    if (!data.empty()) file.Read(data.data(), data.size());
    return true;
}
