#include "voxels/dicomreader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "voxels/dicomdecoding.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"

#include <zlib.h>

const char* const k_dicomTypeNames[27] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FL", "FD",
                                          "IS", "LO", "LT", "OB", "OW", "OF", "PN", "SH", "SL",
                                          "SQ", "SS", "ST", "TM", "UI", "UL", "US", "UT", "UN"};

namespace {

constexpr uint32_t k_undefinedLength = 0xFFFFFFFFu;
// Nested undefined-length sequences deeper than this are taken as a crafted file.
constexpr int k_maxSequenceDepth = 64;
// A deflated data set is inflated only up to its pixel data, which the DICOM library decodes;
// a header beyond this is taken as a crafted file.
constexpr uint64_t k_maxInflatedBytes = uint64_t(64) << 20;
constexpr uint64_t k_maxDeflateRatio = 1032;

struct TransferSyntax {
    const char* uid;
    bool implicit;
    bool bigEndian;
    bool library;  // pixel data decoded by the DICOM library
    bool j2k;
    bool deflated;  // the data set after the meta group is one deflate stream
};

// What DCMTK decodes (JPEG, JPEG-LS) goes to the codec module, JPEG 2000 to OpenJPEG; the rest
// (deflated data sets and RLE included) is read here.
const TransferSyntax k_transferSyntaxes[] = {
    {"1.2.840.10008.1.2", true, false, false, false, false},
    {"1.2.840.10008.1.2.1", false, false, false, false, false},
    {"1.2.840.10008.1.2.1.99", false, false, false, false, true},
    {"1.2.840.10008.1.2.2", false, true, false, false, false},
    {"1.2.840.10008.1.2.5", false, false, true, false, false},
    {"1.2.840.10008.1.2.4.50", false, false, true, false, false},
    {"1.2.840.10008.1.2.4.51", false, false, true, false, false},
    {"1.2.840.10008.1.2.4.53", false, false, true, false, false},
    {"1.2.840.10008.1.2.4.55", false, false, true, false, false},
    {"1.2.840.10008.1.2.4.57", false, false, true, false, false},
    {"1.2.840.10008.1.2.4.58", false, false, true, false, false},
    {"1.2.840.10008.1.2.4.70", false, false, true, false, false},
    {"1.2.840.10008.1.2.4.80", false, false, true, false, false},
    {"1.2.840.10008.1.2.4.81", false, false, true, false, false},
    {"1.2.840.10008.1.2.4.90", false, false, true, true, false},
    {"1.2.840.10008.1.2.4.91", false, false, true, true, false},
};

uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }

// Values have even lengths (pixel data of an odd byte count carry one padding byte), and
// writers may pad the pixel data further: what lies beyond the frames is not read.
bool HoldsPixelData(uint32_t length, uint32_t expected) {
    return length >= expected && length != k_undefinedLength;
}

// Whether two bytes after a tag are a value representation: an explicit VR data set.
bool IsVR(const char vr[2]) {
    for (const char* name : k_dicomTypeNames)
        if (vr[0] == name[0] && vr[1] == name[1]) return true;
    return false;
}

// Up to `count` backslash-separated decimal texts, each read as atof does; a value that is
// not finite ends the list.
std::vector<float> Decimals(const std::string& text, size_t count) {
    std::vector<float> values;
    size_t begin = 0;
    while (values.size() < count && begin <= text.size()) {
        const size_t end = text.find('\\', begin);
        const float v = static_cast<float>(atof(text.substr(begin, end - begin).c_str()));
        if (!std::isfinite(v)) break;
        values.push_back(v);
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    return values;
}

// Storage classes of objects that hold no image and may lie beside a series: the directory
// of a DICOM medium, reports and key objects, RT structure sets, plans and records,
// presentation states, encapsulated documents, raw data and registrations.
bool IsNonImageClass(const std::string& uid) {
    if (uid == "1.2.840.10008.1.3.10") return true;
    for (const char* prefix : {"1.2.840.10008.5.1.4.1.1.88.", "1.2.840.10008.5.1.4.1.1.11.",
                               "1.2.840.10008.5.1.4.1.1.104.", "1.2.840.10008.5.1.4.1.1.66"}) {
        if (uid.rfind(prefix, 0) == 0) return true;
    }
    const std::string rt = "1.2.840.10008.5.1.4.1.1.481.";
    return uid.rfind(rt, 0) == 0 && uid != rt + "1" && uid != rt + "2";
}

bool HasLongLength(DICOM_eType type) {
    return type == DICOM_OB || type == DICOM_OW || type == DICOM_OF || type == DICOM_SQ || type == DICOM_UT;
}

}  // namespace

// A bounded cursor over the file: every read and skip is checked against the file size,
// so lengths taken from the file can never move the parse past its end. After Inflate, the
// cursor runs over the inflated rest of the file instead (a deflated data set), inflated as
// far as the parse reads and never beyond k_maxInflatedBytes.
class DICOMStream {
public:
    explicit DICOMStream(const std::string& path) : m_file(path, KZ::IFile::FILE_READ) {
        if (m_file.Valid()) m_size = m_file.GetSize();
    }
    ~DICOMStream() {
        if (m_inflating) inflateEnd(&m_zlib);
    }
    DICOMStream(const DICOMStream&) = delete;
    DICOMStream& operator=(const DICOMStream&) = delete;

    bool Valid() const { return m_file.Valid(); }
    uint64_t Size() const { return m_size; }
    uint64_t Tell() const { return m_position; }
    uint64_t Remaining() const { return m_position < m_size ? m_size - m_position : 0; }
    // Whether `count` more bytes can be read from the cursor.
    bool Has(uint64_t count) {
        if (!m_inflating) return count <= Remaining();
        return count <= m_limit && InflateTo(m_position + count);
    }
    // The most inflated bytes the cursor may hold (the header's limit unless raised to reach
    // the pixel data).
    void SetInflateLimit(uint64_t limit) { m_limit = limit; }
    uint64_t CompressedStart() const { return m_compressedStart; }
    bool AtEnd() { return !Has(1); }
    bool Inflating() const { return m_inflating; }

    // From the cursor on, the file is a raw deflate stream (windowBits -15, no zlib header).
    bool Inflate() {
        if (m_inflating || inflateInit2(&m_zlib, -15) != Z_OK) return false;
        m_inflating = true;
        m_compressedAt = m_position;
        m_compressedStart = m_position;
        m_position = 0;
        return true;
    }

    bool Seek(uint64_t position) {
        if (m_inflating) {
            if (position > m_position && !Has(position - m_position)) return false;
            m_position = position;
            return true;
        }
        if (position > m_size) return false;
        m_position = position;
        m_file.Seek(position);
        return true;
    }
    bool Read(void* data, uint64_t count) {
        if (!Has(count)) return false;
        if (m_inflating) {
            if (count) memcpy(data, m_inflated.data() + m_position, count);
        } else if (count && !m_file.Read(data, count)) {
            return false;
        }
        m_position += count;
        return true;
    }
    bool Skip(uint64_t count) { return Has(count) && Seek(m_position + count); }
    bool ReadU16(uint16_t& value, bool bigEndian) {
        if (!Read(&value, 2)) return false;
        if (bigEndian) value = Swap16(value);
        return true;
    }
    bool ReadU32(uint32_t& value, bool bigEndian) {
        if (!Read(&value, 4)) return false;
        if (bigEndian) value = Swap32(value);
        return true;
    }
    // Position of the first pair b0 b1 at from + 2k, not beyond `last`; -1 when none. Only
    // over the file itself.
    int64_t FindPair(uint64_t from, uint64_t last, uint8_t b0, uint8_t b1) {
        if (m_inflating) return -1;
        std::vector<uint8_t> chunk(1 << 16);
        uint64_t position = from;
        while (position <= last && position + 2 <= m_size) {
            const uint64_t count = std::min<uint64_t>(chunk.size(), m_size - position) & ~uint64_t(1);
            if (!Seek(position) || !Read(chunk.data(), count)) return -1;
            for (uint64_t i = 0; i + 1 < count; i += 2) {
                if (position + i > last) return -1;
                if (chunk[i] == b0 && chunk[i + 1] == b1) return static_cast<int64_t>(position + i);
            }
            position += count;
        }
        return -1;
    }

private:
    // Inflates until `end` bytes are there; false when the stream ends before, is damaged or
    // would pass the limit.
    bool InflateTo(uint64_t end) {
        if (end > m_limit) return false;
        if (m_input.empty()) m_input.resize(1 << 16);
        while (m_inflated.size() < end && !m_ended) {
            if (m_zlib.avail_in == 0) {
                const uint64_t left = m_compressedAt < m_size ? m_size - m_compressedAt : 0;
                if (left == 0) return false;  // cut short
                const uint64_t count = std::min<uint64_t>(m_input.size(), left);
                m_file.Seek(m_compressedAt);
                if (!m_file.Read(m_input.data(), count)) return false;
                m_compressedAt += count;
                m_zlib.next_in = m_input.data();
                m_zlib.avail_in = static_cast<uInt>(count);
            }
            const size_t before = m_inflated.size();
            // Never more than asked for: what lies beyond the pixel data is not inflated.
            const size_t grow = static_cast<size_t>(std::min<uint64_t>(uint64_t(1) << 16, std::max<uint64_t>(end, before) - before));
            if (grow == 0) return false;
            m_inflated.resize(before + grow);
            m_zlib.next_out = m_inflated.data() + before;
            m_zlib.avail_out = static_cast<uInt>(grow);
            const int status = inflate(&m_zlib, Z_NO_FLUSH);
            m_inflated.resize(before + grow - m_zlib.avail_out);
            if (status == Z_STREAM_END) {
                m_ended = true;
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                return false;
            }
        }
        return m_inflated.size() >= end;
    }

    KZ::DiskFile m_file;
    uint64_t m_size = 0;
    uint64_t m_position = 0;
    bool m_inflating = false;
    bool m_ended = false;
    uint64_t m_compressedAt = 0;  // the next compressed byte of the file
    uint64_t m_compressedStart = 0;  // where the deflate stream starts in the file
    uint64_t m_limit = k_maxInflatedBytes;
    z_stream m_zlib{};
    std::vector<uint8_t> m_input;  // compressed bytes zlib has not taken yet
    std::vector<uint8_t> m_inflated;
};

namespace DICOMDecoding {

bool ReadDeflatedPixels(const DICOMFileInfo& info, uint64_t skip, uint64_t size, std::vector<uint8_t>& bytes,
                        std::string& why) {
    DICOMStream stream(info.m_strFileName);
    const uint64_t end = uint64_t(info.m_iOffsetToData) + skip + size;
    if (!stream.Valid() || !stream.Seek(info.m_deflatedFrom) || !stream.Inflate()) {
        why = "the deflated data set cannot be opened";
        return false;
    }
    stream.SetInflateLimit(end);
    if (!stream.Seek(uint64_t(info.m_iOffsetToData) + skip) || !stream.Has(size)) {
        why = "the deflated data set ends inside its pixel data (or is damaged)";
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    if (!stream.Read(bytes.data(), size)) {
        why = "the deflated pixel data cannot be read";
        return false;
    }
    return true;
}

}  // namespace DICOMDecoding

bool DICOMReader::GetFileStats(const std::string& path, struct stat& status) {
    return stat(path.c_str(), &status) == 0;
}

bool DICOMReader::ReadHeaderElemStart(DICOMStream& stream, Element& out, bool implicit, bool bigEndian) {
    uint16_t group = 0, element = 0;
    if (!stream.ReadU16(group, false) || !stream.ReadU16(element, false)) return false;
    // The file meta group is always explicit little endian.
    const bool meta = group == 0x0002;
    if (meta) {
        implicit = false;
        bigEndian = false;
    } else if (bigEndian) {
        group = Swap16(group);
        element = Swap16(element);
    }
    out.group = group;
    out.element = element;
    if (implicit) {
        out.type = DICOM_Implicit;
        if (!stream.ReadU32(out.length, bigEndian)) return false;
    } else {
        char vr[2];
        if (!stream.Read(vr, 2)) return false;
        out.type = DICOM_UN;
        if (vr[0] == 'U' && vr[1] == 'N') {
            // Reserved bytes and the low half of the length; the high half stays in the value.
            uint32_t v = 0;
            if (!stream.ReadU32(v, false)) return false;
            out.length = (v >> 16) + 2;
        } else {
            uint16_t length = 0;
            if (!stream.ReadU16(length, bigEndian)) return false;
            out.length = length;
            for (int i = 0; i < 26; ++i) {
                if (vr[0] == k_dicomTypeNames[i][0] && vr[1] == k_dicomTypeNames[i][1]) {
                    out.type = static_cast<DICOM_eType>(i);
                    break;
                }
            }
        }
    }
    if (HasLongLength(out.type) && out.length == 0) {
        if (!stream.ReadU32(out.length, bigEndian)) return false;
    }
    return true;
}

bool DICOMReader::ReadSizedElement(DICOMStream& stream, std::string& value, uint32_t length) {
    if (!stream.Has(length)) return false;
    value.resize(length);
    return stream.Read(value.data(), length);
}

bool DICOMReader::SkipUnusedElement(DICOMStream& stream, uint32_t length) { return stream.Skip(length); }

bool DICOMReader::GetUInt(DICOMStream& stream, DICOM_eType type, uint32_t length, bool bigEndian, uint32_t& value) {
    value = 0;
    switch (type) {
        case DICOM_IS:
        case DICOM_Implicit: {
            std::string text;
            if (!ReadSizedElement(stream, text, length)) return false;
            value = static_cast<uint32_t>(atoi(text.c_str()));
            return true;
        }
        case DICOM_UL:
        case DICOM_US: {
            const uint32_t width = type == DICOM_UL ? 4 : 2;
            if (length < width) return SkipUnusedElement(stream, length);
            if (type == DICOM_UL) {
                if (!stream.ReadU32(value, bigEndian)) return false;
            } else {
                uint16_t v16 = 0;
                if (!stream.ReadU16(v16, bigEndian)) return false;
                value = v16;
            }
            // Further values of a multi-valued element are not used.
            return SkipUnusedElement(stream, length - width);
        }
        default:
            return SkipUnusedElement(stream, length);
    }
}

bool DICOMReader::ParseUndefLengthSequence(DICOMStream& stream, DICOMFileInfo& info, bool implicit, bool bigEndian,
                                           int depth) {
    if (depth > k_maxSequenceDepth) return false;
    int open = 0;
    while (!stream.AtEnd()) {
        uint16_t group = 0, element = 0;
        if (!stream.ReadU16(group, bigEndian) || !stream.ReadU16(element, bigEndian)) return false;
        if (group == 0xFFFE && element == 0xE0DD) {
            uint32_t length = 0;
            return stream.ReadU32(length, bigEndian);
        }
        if (group == 0xFFFE && (element == 0xE000 || element == 0xE00D)) {
            uint32_t length = 0;
            if (!stream.ReadU32(length, bigEndian)) return false;
            if (element == 0xE00D) {
                if (open > 0) --open;
            } else if (length == k_undefinedLength) {
                ++open;
            } else if (!SkipUnusedElement(stream, length)) {
                // An item of defined length is skipped whole; it has no delimiter.
                return false;
            }
            continue;
        }
        stream.Seek(stream.Tell() - 4);
        if (open == 0) return true;  // no delimiter: what follows is the next element
        Element e;
        if (!ReadHeaderElemStart(stream, e, implicit, bigEndian)) return false;
        if (e.length == k_undefinedLength) {
            if (!ParseUndefLengthSequence(stream, info, implicit, bigEndian, depth + 1)) return false;
        } else if (!SkipUnusedElement(stream, e.length)) {
            return false;
        }
    }
    return true;
}

bool DICOMReader::ActOnElement(DICOMStream& stream, const Element& e, DICOMFileInfo& info, bool implicit,
                               bool bigEndian) {
    const uint32_t tag = (static_cast<uint32_t>(e.group) << 16) | e.element;
    std::string text;
    uint32_t value = 0;
    // Integers of group 0x0028 without a VR are binary US (Number of Frames is IS text);
    // those of group 0x0020 are text.
    auto integer = [&](uint32_t& out) {
        DICOM_eType type = e.type;
        if (implicit && e.group == 0x0028) type = tag == 0x00280008 ? DICOM_IS : DICOM_US;
        return GetUInt(stream, type, e.length, bigEndian, out);
    };
    auto decimal = [&](float& out) {
        if (!ReadSizedElement(stream, text, e.length)) return false;
        out = static_cast<float>(atof(text.c_str()));
        return true;
    };
    switch (tag) {
        case 0x00080022: return ReadSizedElement(stream, info.m_strAcquDate, e.length);
        case 0x00080032: return ReadSizedElement(stream, info.m_strAcquTime, e.length);
        case 0x00080060: return ReadSizedElement(stream, info.m_strModality, e.length);
        case 0x00280004:
            if (!ReadSizedElement(stream, info.m_photometric, e.length)) return false;
            while (!info.m_photometric.empty() && (info.m_photometric.back() == ' ' || info.m_photometric.back() == '\0'))
                info.m_photometric.pop_back();
            return true;
        case 0x00081030: return ReadSizedElement(stream, info.m_strDesc, e.length);
        case 0x00180050:
            if (!decimal(info.m_fvfAspect.z)) return false;
            m_voxelSize.z = info.m_fvfAspect.z;
            m_hasThickness = info.m_fvfAspect.z > 0.0f;
            return true;
        case 0x0020000E:
            if (!ReadSizedElement(stream, info.m_seriesUID, e.length)) return false;
            while (!info.m_seriesUID.empty() && (info.m_seriesUID.back() == ' ' || info.m_seriesUID.back() == '\0'))
                info.m_seriesUID.pop_back();
            return true;
        case 0x00200011:
            if (!integer(value)) return false;
            info.m_iSeries = static_cast<int32_t>(value);
            return true;
        case 0x00200013:
            if (!integer(value)) return false;
            info.m_iImageIndex = static_cast<int32_t>(value);
            info.m_hasImageIndex = true;
            return true;
        case 0x00200032: {
            if (!ReadSizedElement(stream, text, e.length)) return false;
            const size_t first = text.find('\\');
            const size_t second = first == std::string::npos ? first : text.find('\\', first + 1);
            info.m_fvPatientPosition.x = static_cast<float>(atof(text.substr(0, first).c_str()));
            info.m_fvPatientPosition.y =
                first == std::string::npos ? 0.0f : static_cast<float>(atof(text.substr(first + 1, second - first - 1).c_str()));
            info.m_fvPatientPosition.z =
                second == std::string::npos ? 0.0f : static_cast<float>(atof(text.substr(second + 1).c_str()));
            info.m_hasPatientPosition = second != std::string::npos;
            return true;
        }
        case 0x00200037: {
            if (!ReadSizedElement(stream, text, e.length)) return false;
            const std::vector<float> values = Decimals(text, 6);
            info.m_hasOrientation = values.size() == 6;
            for (size_t i = 0; i < values.size(); ++i) info.m_orientation[i] = values[i];
            return true;
        }
        case 0x3004000C: {
            if (!ReadSizedElement(stream, text, e.length)) return false;
            const std::vector<float> values = Decimals(text, 2);
            info.m_frameOffsetCount = static_cast<int32_t>(values.size());
            for (size_t i = 0; i < values.size(); ++i) info.m_frameOffsets[i] = values[i];
            return true;
        }
        case 0x00201041: {
            float location = 0;
            if (!decimal(location)) return false;
            info.m_fSliceLocation = -location;
            return true;
        }
        case 0x00280002:
        case 0x00280006:
        case 0x00280008:
        case 0x00280010:
        case 0x00280011:
        case 0x00280100:
        case 0x00280101:
        case 0x00280103: {
            if (!integer(value)) return false;
            const int32_t v = static_cast<int32_t>(value);
            if (tag == 0x00280002) info.m_iComponentCount = v;
            if (tag == 0x00280006) info.m_iPlanarConfig = v;
            if (tag == 0x00280008) info.m_ivSize.z = v;
            if (tag == 0x00280010) info.m_ivSize.y = v;
            if (tag == 0x00280011) info.m_ivSize.x = v;
            if (tag == 0x00280100) info.m_iAllocated = v;
            if (tag == 0x00280101) info.m_iStored = v;
            if (tag == 0x00280103) info.m_bSigned = v == 1;
            return true;
        }
        case 0x00280030: {
            if (!ReadSizedElement(stream, text, e.length)) return false;
            const size_t first = text.find('\\');
            info.m_fvfAspect.x = static_cast<float>(atof(text.substr(0, first).c_str()));
            info.m_fvfAspect.y = first == std::string::npos ? 0.0f : static_cast<float>(atof(text.substr(first + 1).c_str()));
            m_voxelSize.x = info.m_fvfAspect.x;
            m_voxelSize.y = info.m_fvfAspect.y;
            m_hasPixelSpacing = info.m_fvfAspect.x > 0.0f && info.m_fvfAspect.y > 0.0f;
            return true;
        }
        case 0x00281050: return decimal(info.m_fWindowCenter);
        case 0x00281051: {
            float width = 0;
            if (!decimal(width)) return false;
            info.m_fWindowWidth = -width;
            info.m_hasWindow = std::isfinite(width) && width > 0.0f;
            return true;
        }
        case 0x00281052: return decimal(info.m_fBias);
        case 0x00281053: return decimal(info.m_fScale);
        default:
            // Spacing Between Slices and everything else.
            return SkipUnusedElement(stream, e.length);
    }
}

bool DICOMReader::SearchPixelData(DICOMStream& stream, DICOMFileInfo& info, bool bigEndian, uint32_t expected) {
    const uint64_t size = stream.Size();
    if (expected > size) return false;
    const uint64_t last = size - expected;
    uint64_t position = stream.Tell();
    bool found = false;
    bool any = false;
    uint64_t foundOffset = 0;
    while (true) {
        const int64_t hit = stream.FindPair(position, last, 0xE0, 0x7F);
        if (hit < 0) break;
        any = true;
        found = false;
        Element e;
        if (!stream.Seek(static_cast<uint64_t>(hit)) || !ReadHeaderElemStart(stream, e, false, bigEndian)) break;
        if ((e.type == DICOM_OB || e.type == DICOM_OW || e.type == DICOM_OF) && HoldsPixelData(e.length, expected)) {
            found = true;
            foundOffset = stream.Tell();
        }
        if (!stream.Skip(e.length)) break;
        position = stream.Tell();
    }
    (void)any;
    const uint64_t offset = found ? foundOffset : last;
    if (offset > std::numeric_limits<uint32_t>::max()) return false;
    info.SetOffsetToData(static_cast<uint32_t>(offset));
    return true;
}

bool DICOMReader::LocatePixelData(DICOMStream& stream, Element e, DICOMFileInfo& info, bool implicit, bool bigEndian) {
    // A size that wraps in 32 bits is refused by the reader, which counts in 64.
    const uint32_t expected = info.ComputeDataSize();
    if (e.type == DICOM_UN) return SearchPixelData(stream, info, bigEndian, expected);
    if (implicit) {
        // Skip short elements such as the group length of 0x7FE0.
        while (e.length < 5) {
            if (!stream.Skip(e.length) || !ReadHeaderElemStart(stream, e, implicit, bigEndian)) return false;
        }
        if (stream.Tell() > std::numeric_limits<uint32_t>::max()) return false;
        info.SetOffsetToData(static_cast<uint32_t>(stream.Tell()));
        return true;
    }
    if (e.length == 0 && !stream.ReadU32(e.length, bigEndian)) return false;
    if (!info.m_bIsJPEGEncoded) {
        if (!HoldsPixelData(e.length, expected)) return SearchPixelData(stream, info, bigEndian, expected);
        if (stream.Tell() > std::numeric_limits<uint32_t>::max()) return false;
        info.SetOffsetToData(static_cast<uint32_t>(stream.Tell()));
        return true;
    }
    // RLE frames start with their segment table; the DICOM library finds them itself.
    if (info.m_transferSyntax == "1.2.840.10008.1.2.5") {
        if (stream.Tell() > std::numeric_limits<uint32_t>::max()) return false;
        info.SetOffsetToData(static_cast<uint32_t>(stream.Tell()));
        return true;
    }
    // Compressed frames start at the code-stream marker (JPEG 2000) or the start of image,
    // after the basic offset table, whose offsets could look like either.
    uint64_t from = stream.Tell();
    uint16_t itemGroup = 0, itemElement = 0;
    uint32_t tableLength = 0;
    if (e.length == k_undefinedLength && stream.ReadU16(itemGroup, false) && stream.ReadU16(itemElement, false) &&
        itemGroup == 0xFFFE && itemElement == 0xE000 && stream.ReadU32(tableLength, false) &&
        tableLength <= stream.Remaining())
        from = stream.Tell() + tableLength;
    const int64_t start = stream.FindPair(from, stream.Size(), 0xFF, info.m_isJ2K ? 0x4F : 0xD8);
    const uint64_t offset = start < 0 ? 0 : static_cast<uint64_t>(start);
    info.SetOffsetToData(offset > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<uint32_t>(offset));
    return true;
}

bool DICOMReader::GetDICOMFileInfo(const std::string& path, DICOMFileInfo& info) {
    info.m_bIsJPEGEncoded = false;
    info.m_transferSyntax.clear();
    info.m_strFileName = path;
    info.m_ivSize.z = 1;
    m_parseFailure.clear();
    m_heldNoImage = false;

    struct stat status {};
    if (!GetFileStats(path, status) || status.st_size <= 131) return false;
    DICOMStream stream(path);
    if (!stream.Valid()) return false;

    auto damaged = [&](const char* what) {
        QVWARN("DICOM file %s is damaged: %s at byte %llu", path.c_str(), what,
               static_cast<unsigned long long>(stream.Tell()));
        m_parseFailure = std::string("its header is damaged: ") + what;
        return false;
    };

    char magic[4] = {};
    if (!stream.Seek(128) || !stream.Read(magic, 4)) return false;
    bool implicit = false;
    bool bigEndian = false;
    std::string storageClass;  // the meta group's Media Storage SOP Class UID
    Element e;
    if (memcmp(magic, "DICM", 4) == 0) {
        int64_t metaEnd = -1;
        while (true) {
            const uint64_t start = stream.Tell();
            if (!ReadHeaderElemStart(stream, e, false, false)) return damaged("the file meta group is cut");
            if (e.group != 0x0002) {
                // No transfer syntax in the meta group: the data set tells by its first
                // element whether it is explicit or implicit VR (little endian either way).
                char head[6] = {};
                if (!stream.Seek(start) || !stream.Read(head, sizeof head) || !stream.Seek(start))
                    return damaged("no data set after the meta group");
                implicit = !IsVR(head + 4);
                info.m_transferSyntax = implicit ? "1.2.840.10008.1.2" : "1.2.840.10008.1.2.1";
                if (!ReadHeaderElemStart(stream, e, implicit, false)) return damaged("no data set after the meta group");
                break;
            }
            if (e.element == 0x0000) {
                if (e.length != 4) return damaged("the file meta group length is not 4 bytes long");
                uint32_t length = 0;
                if (!stream.ReadU32(length, false)) return damaged("the file meta group is cut");
                metaEnd = static_cast<int64_t>(stream.Tell() + length);
            } else if (e.element == 0x0002) {
                if (!ReadSizedElement(stream, storageClass, e.length)) return damaged("the storage class is cut");
                while (!storageClass.empty() && (storageClass.back() == '\0' || storageClass.back() == ' '))
                    storageClass.pop_back();
            } else if (e.element == 0x0010) {
                std::string uid;
                if (!ReadSizedElement(stream, uid, e.length)) return damaged("the transfer syntax is cut");
                if (!uid.empty() && uid.back() == '\0') uid.pop_back();
                info.m_transferSyntax = uid;
                const TransferSyntax* syntax = nullptr;
                for (const auto& candidate : k_transferSyntaxes)
                    if (uid == candidate.uid) syntax = &candidate;
                if (!syntax) {
                    m_parseFailure = "its transfer syntax " + uid + " is not supported";
                    return false;
                }
                implicit = syntax->implicit;
                bigEndian = syntax->bigEndian;
                info.m_bIsBigEndian = syntax->bigEndian;
                info.m_bIsJPEGEncoded = syntax->library;
                info.m_isJ2K = syntax->j2k;
                // Without a group length the meta group is taken to end here.
                if (metaEnd >= 0 && !stream.Seek(static_cast<uint64_t>(metaEnd)))
                    return damaged("the file meta group length points past the end");
                if (syntax->deflated && !stream.Inflate()) return damaged("the deflated data set cannot be inflated");
                if (!ReadHeaderElemStart(stream, e, implicit, bigEndian))
                    return damaged(syntax->deflated ? "the deflated data set is damaged or cut" : "no data set after the meta group");
                break;
            } else {
                if (!SkipUnusedElement(stream, e.element == 0x0001 && e.length == 0 ? 1 : e.length))
                    return damaged("a meta element runs past the end");
            }
        }
    } else {
        // A bare data set (DCMTK's --write-dataset) starts in group 8, in its own byte order,
        // explicit VR where a value representation follows the first tag.
        unsigned char head[6] = {};
        if (!stream.Seek(0) || !stream.Read(head, sizeof head)) return false;
        bigEndian = head[0] == 0x00 && head[1] == 0x08;
        implicit = !IsVR(reinterpret_cast<const char*>(head) + 4);
        if (bigEndian && implicit) return false;  // implicit VR is little endian only
        info.m_bIsBigEndian = bigEndian;
        info.m_transferSyntax = bigEndian ? "1.2.840.10008.1.2.2" : implicit ? "1.2.840.10008.1.2" : "1.2.840.10008.1.2.1";
        if (!stream.Seek(0) || !ReadHeaderElemStart(stream, e, implicit, bigEndian) || e.group != 0x0008) return false;
    }

    while (e.group != 0x7FE0) {
        bool ok;
        if (e.length == k_undefinedLength && (e.type == DICOM_SQ || implicit || e.type == DICOM_UN))
            ok = ParseUndefLengthSequence(stream, info, implicit, bigEndian, 0);
        else if (e.type == DICOM_SQ)
            ok = SkipUnusedElement(stream, e.length);
        else
            ok = ActOnElement(stream, e, info, implicit, bigEndian);
        if (!ok) return damaged("an element runs past the end of the file");
        const bool whole = stream.AtEnd();
        if (!ReadHeaderElemStart(stream, e, implicit, bigEndian)) {
            if (whole && IsNonImageClass(storageClass)) {
                m_heldNoImage = true;
                m_parseFailure = "it holds no image (its storage class " + storageClass + " is not an image's)";
                return false;
            }
            return damaged("the file ends before the pixel data");
        }
    }
    if (stream.Inflating()) {
        // The pixel data lie inside the deflate stream as native samples, read from there by
        // ReadDeflatedPixels: only the image's own bytes are ever inflated. Deflate expands
        // at most 1032 times.
        const uint64_t expected = uint64_t(std::max(0, info.m_iAllocated / 8)) * uint64_t(std::max(0, info.m_ivSize.x)) *
                                  uint64_t(info.HasSharedChroma() ? 2 : std::max(0, info.m_iComponentCount)) *
                                  uint64_t(std::max(0, info.m_ivSize.z)) *
                                  uint64_t(std::max(0, info.m_ivSize.y));
        if (e.length == 0 && !stream.ReadU32(e.length, bigEndian)) return damaged("the deflated data set is cut");
        if (e.length == k_undefinedLength)
            return damaged("deflated pixel data must have a defined length");
        if (e.length < expected) return damaged("the pixel data are shorter than the image size");
        if (expected > stream.Size() * k_maxDeflateRatio)
            return damaged("the image is larger than the deflated file can hold");
        info.m_deflated = true;
        info.m_deflatedFrom = stream.CompressedStart();
        if (stream.Tell() > std::numeric_limits<uint32_t>::max()) return damaged("the header is too long");
        info.SetOffsetToData(static_cast<uint32_t>(stream.Tell()));
    } else if (!LocatePixelData(stream, e, info, implicit, bigEndian)) {
        return damaged("the pixel data cannot be located (is the file cut short?)");
    }
    if (static_cast<int64_t>(info.m_ivSize.x) * info.m_ivSize.z * info.m_ivSize.y != 0) return true;
    m_parseFailure = "its header gives no image size";
    return false;
}
