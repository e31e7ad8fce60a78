/*
 * Fetches the pixel bytes of one DICOM file, whose place is given by m_iOffsetToData. GetData
 * serves pixel data that can be addressed by byte position, inflating them first when the data set
 * is deflated. For JPEG 2000, GetFragments lists the encapsulated items, ReadFragment loads one of
 * them and GetJ2kFrame joins those of the wanted frame, falling back to GetJ2kData when there are
 * no items. The direct file reads open the file anew by name, so no file position is carried from
 * one call to the next.
 */
#include "voxels/dicomfileinfo.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "voxels/dicomdecoding.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"

DICOMFileInfo::DICOMFileInfo() : m_fvPatientPosition(0.0f), m_ivSize(0, 0, 0), m_fvfAspect(0.0f) {}

DICOMFileInfo::DICOMFileInfo(const std::string& path) : m_strFileName(path) {}

uint32_t DICOMFileInfo::ComputeDataSize() const {
    const uint32_t bytes = static_cast<uint32_t>(m_iAllocated / 8);
    // Shared chroma counts two samples a pixel whatever the component count: 640 x 480 pixels of 8
    // bits in one frame take 614400 bytes, not the 921600 of three full components.
    const uint32_t samples = HasSharedChroma() ? 2u : static_cast<uint32_t>(m_iComponentCount);
    return bytes * static_cast<uint32_t>(m_ivSize.x) * samples *
           static_cast<uint32_t>(m_ivSize.z) * static_cast<uint32_t>(m_ivSize.y);
}

// The size is worked out here from the image size, bits and component count, so those must be set
// before; changing them later leaves m_iDataSize as it was.
void DICOMFileInfo::SetOffsetToData(uint32_t offset) {
    m_iOffsetToData = offset;
    m_iDataSize = ComputeDataSize();
}

bool DICOMFileInfo::GetData(std::vector<unsigned char>& data) const {
    data.resize(m_iDataSize);
    return GetData(data, m_iDataSize, 0);
}

// The caller sizes `data` beforehand and it is not resized: asking for 400 bytes with a vector of
// 100 fetches 100. `skip` counts from the start of the pixel data.
bool DICOMFileInfo::GetData(std::vector<unsigned char>& data, uint32_t size, uint32_t skip) const {
    if (m_deflated) {
        // Inflated up to the bytes asked for, never beyond the vector.
        std::vector<uint8_t> inflated;
        std::string why;
        const uint64_t count = std::min<uint64_t>(size, data.size());
        if (!DICOMDecoding::ReadDeflatedPixels(*this, skip, count, inflated, why)) {
            QVWARN("DICOM file %s: %s", m_strFileName.c_str(), why.c_str());
            return false;
        }
        // Copied only after the inflating succeeded, so a failure leaves the caller's bytes
        // untouched.
        std::copy(inflated.begin(), inflated.end(), data.begin());
        return true;
    }
    KZ::DiskFile file(m_strFileName, KZ::IFile::FILE_READ);
    if (!file.Valid()) {
        QVWARN("Could not open DICOM file %s", m_strFileName.c_str());
        return false;
    }
    // A short read (the file is shorter than its header claims) leaves the rest as it was.
    const uint64_t count = std::min<uint64_t>(size, data.size());
    // Widened before adding, so that offset and skip together may pass the 32-bit limit.
    file.Seek(static_cast<uint64_t>(m_iOffsetToData) + skip);
    if (count) file.Read(data.data(), count);
    return true;
}

// Takes everything from the pixel data offset to the end of the file, including whatever follows
// the image there.
bool DICOMFileInfo::GetJ2kData(std::vector<unsigned char>& data) const {
    KZ::DiskFile file(m_strFileName, KZ::IFile::FILE_READ);
    if (!file.Valid()) {
        QVWARN("Could not open DICOM file %s", m_strFileName.c_str());
        return false;
    }
    const uint64_t length = file.GetSize();
    // Without this test the unsigned subtraction below would wrap to a huge size.
    if (length < m_iOffsetToData) {
        QVWARN("DICOM file %s is shorter than its pixel data offset %u", m_strFileName.c_str(), m_iOffsetToData);
        return false;
    }
    data.resize(length - m_iOffsetToData);
    file.Seek(m_iOffsetToData);
    if (!data.empty()) file.Read(data.data(), data.size());
    return true;
}

namespace {

constexpr uint32_t k_itemTag = 0xE000FFFEu;       // (FFFE,E000) as read little endian

}  // namespace

// Answers 1 with the fragments in file order, 0 when no item header stands before the pixel
// offset, and -1 when the file cannot be opened or is damaged. After -1 the list may hold the
// fragments found so far, so check the result first.
int DICOMFileInfo::GetFragments(std::vector<Fragment>& fragments, uint8_t frameMarker) const {
    fragments.clear();
    KZ::DiskFile file(m_strFileName, KZ::IFile::FILE_READ);
    if (!file.Valid()) {
        QVWARN("Could not open DICOM file %s", m_strFileName.c_str());
        return -1;
    }
    const uint64_t size = file.GetSize();
    auto readAt = [&](uint64_t position, void* out, uint64_t count) {
        file.Seek(position);
        return file.Read(out, count);
    };
    // The first fragment's item header stands right before the pixel offset.
    uint32_t header[2] = {};
    // The test against 8 must precede the subtraction, which is unsigned and would wrap.
    if (m_iOffsetToData < 8 || m_iOffsetToData > size || !readAt(m_iOffsetToData - 8, header, sizeof(header)) ||
        header[0] != k_itemTag)
        return 0;
    uint64_t position = m_iOffsetToData - 8;
    while (position + 8 <= size) {
        if (!readAt(position, header, sizeof(header)) || header[0] != k_itemTag) break;  // the sequence delimiter ends them
        // With a pixel offset of 1000 the first header is at 992 and its data start at 1000; a
        // length of 500 puts the next header at 1500.
        const uint64_t start = position + 8;
        const uint32_t length = header[1];
        // Compared with what remains of the file; `start` cannot exceed `size` here because the
        // loop requires a whole header.
        if (length > size - start) {
            QVWARN("DICOM file %s is damaged: a pixel data fragment runs past the end of the file",
                   m_strFileName.c_str());
            return -1;
        }
        uint8_t marker[2] = {};
        // Relies on the file standing right after the header that readAt just read, which is where
        // the fragment's data begin.
        const bool startsFrame = length >= 2 && file.Read(marker, 2) && marker[0] == 0xFF && marker[1] == frameMarker;
        // The first fragment counts as a frame start even without the marker, so a non-empty list
        // has at least one frame.
        fragments.push_back({start, length, startsFrame || fragments.empty()});
        position = start + length;
    }
    return fragments.empty() ? 0 : 1;
}

bool DICOMFileInfo::ReadFragment(const Fragment& fragment, std::vector<unsigned char>& data) const {
    KZ::DiskFile file(m_strFileName, KZ::IFile::FILE_READ);
    data.resize(fragment.length);
    if (!file.Valid() || file.GetSize() < fragment.offset + fragment.length) return false;
    file.Seek(fragment.offset);
    return fragment.length == 0 || file.Read(data.data(), fragment.length);
}

bool DICOMFileInfo::GetJ2kFrame(int frameIndex, std::vector<unsigned char>& data) const {
    std::vector<Fragment> fragments;
    // FF 4F is the marker that opens a JPEG 2000 codestream.
    const int found = GetFragments(fragments, 0x4F);
    if (found < 0) return false;
    if (found == 0) return GetJ2kData(data);
    int frames = 0;
    for (const Fragment& f : fragments) frames += f.startsFrame ? 1 : 0;
    // A file with a single frame gives that frame for whatever index is asked.
    const int wanted = frames == 1 ? 0 : frameIndex;
    if (wanted < 0 || wanted >= frames) {
        Print(LogError, "DICOM file %s holds %d JPEG 2000 frame(s); frame %d does not exist", m_strFileName.c_str(),
              frames, frameIndex);
        return false;
    }
    data.clear();
    // The first fragment raises this to 0. If fragments 0 and 2 of three start frames, the count
    // runs 0, 0, 1: frame 0 joins the first two and frame 1 is the third.
    int frame = -1;
    std::vector<unsigned char> part;
    for (const Fragment& f : fragments) {
        if (f.startsFrame) ++frame;
        if (frame < wanted) continue;
        if (frame > wanted) break;
        if (!ReadFragment(f, part)) {
            QVWARN("Could not read the pixel data of DICOM file %s", m_strFileName.c_str());
            return false;
        }
        data.insert(data.end(), part.begin(), part.end());
    }
    return true;
}
