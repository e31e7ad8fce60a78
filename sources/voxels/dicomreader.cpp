// The DICOM reader: files of a series in instance-number order, each plane decoded from
// raw, JPEG (through the DICOM library) or JPEG 2000 pixel data and reduced to 8 or 16 bits.
#include "voxels/dicomreader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>

#include "voxels/dicomdecoding.h"
#include "voxels/dicomseriesorder.h"
#include "voxels/j2khelper.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcommon.h"

namespace {

// Slightly below 255/4095: 12-bit samples become bytes, 4095 becomes 254 and 4096 255.
constexpr float k_twelveToEightBits = 0.062271f;

// The uncompressed size the header announces, in 64 bits; 0 when it cannot be a plane set.
uint64_t AnnouncedBytes(const DICOMFileInfo& info) {
    if (info.m_ivSize.x <= 0 || info.m_ivSize.y <= 0 || info.m_ivSize.z <= 0 || info.m_iAllocated <= 0 ||
        info.m_iComponentCount <= 0)
        return 0;
    return uint64_t(info.m_iAllocated / 8) * uint64_t(info.m_ivSize.x) * uint64_t(info.m_iComponentCount) *
           uint64_t(info.m_ivSize.z) * uint64_t(info.m_ivSize.y);
}

// The stored bits of a sample: Bits Stored where it fits the allocated bits, else all of them.
int StoredBits(const DICOMFileInfo& info) {
    return info.m_iStored > 0 && info.m_iStored <= info.m_iAllocated ? info.m_iStored : info.m_iAllocated;
}

// Samples that are no intensities or RGB: palette indices (PALETTE COLOR) and the retired
// HSV, ARGB and CMYK models would be drawn as grey values or as the wrong colours.
bool HasForeignColourModel(const DICOMFileInfo& info) {
    const std::string& p = info.m_photometric;
    return p == "PALETTE COLOR" || p == "HSV" || p == "ARGB" || p == "CMYK";
}

bool IsInverted(const DICOMFileInfo& info) { return info.m_iComponentCount == 1 && info.m_photometric == "MONOCHROME1"; }

constexpr const char* k_rleLossless = "1.2.840.10008.1.2.5";

// A decoded MONOCHROME1 plane turned over within its range (the code stream's precision as
// delivered: 8 bits for reduced 12-bit samples).
void InvertPlane(DICOMReader::Description& d, const DICOMFileInfo& info) {
    if (d.m_bitDepth == 16) {
        const uint32_t top = d.m_reducedFrom == 0 && info.m_iStored > 0 && info.m_iStored < 16
                                 ? (1u << info.m_iStored) - 1
                                 : 0xFFFFu;
        auto* words = reinterpret_cast<uint16_t*>(d.m_pData.get());
        for (size_t i = 0; i < d.m_dataSize / 2; ++i) words[i] = static_cast<uint16_t>(top - std::min<uint32_t>(words[i], top));
    } else {
        for (size_t i = 0; i < d.m_dataSize; ++i) d.m_pData[i] = static_cast<uint8_t>(255 - d.m_pData[i]);
    }
}

bool Refuse(const std::string& path, const char* why, DICOMReader::Description& d) {
    Print(LogError, "DICOM file %s cannot be read: %s", path.c_str(), why);
    d.m_failure = why;
    return false;
}

// Uncompressed YBR_FULL_422: each pair of pixels of a row (an even number of columns) is
// stored Y Y Cb Cr. Widened to Y Cb Cr a pixel, the pair sharing its chroma.
void WidenSharedChroma(const uint8_t* stored, size_t pairs, uint8_t* out) {
    for (size_t i = 0; i < pairs; ++i, stored += 4, out += 6) {
        out[0] = stored[0];
        out[3] = stored[1];
        out[1] = out[4] = stored[2];
        out[2] = out[5] = stored[3];
    }
}

// YBR_FULL to RGB in place (8-bit samples), with the full-range equations of the standard.
void YbrToRgb(uint8_t* pixels, size_t count) {
    const auto clamp = [](float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    for (size_t i = 0; i < count; ++i, pixels += 3) {
        const float y = pixels[0], cb = pixels[1] - 128.0f, cr = pixels[2] - 128.0f;
        pixels[0] = clamp(y + 1.402f * cr);
        pixels[1] = clamp(y - 0.344136f * cb - 0.714136f * cr);
        pixels[2] = clamp(y + 1.772f * cb);
    }
}

// Colour planes one after the other (planar configuration 1) to samples a pixel, frame by frame.
void InterleavePlanes(std::vector<uint8_t>& bytes, size_t pixels, size_t sampleBytes) {
    const size_t frameBytes = pixels * 3 * sampleBytes;
    std::vector<uint8_t> frame(frameBytes);
    for (size_t start = 0; start + frameBytes <= bytes.size(); start += frameBytes) {
        const uint8_t* in = bytes.data() + start;
        for (size_t p = 0; p < pixels; ++p)
            for (size_t c = 0; c < 3; ++c)
                memcpy(frame.data() + (p * 3 + c) * sampleBytes, in + (c * pixels + p) * sampleBytes, sampleBytes);
        memcpy(bytes.data() + start, frame.data(), frameBytes);
    }
}

// Byte order, sign and width of the samples, colour planes and models, then the layout of the
// description. Frame `frameIndex` of a multi-frame buffer becomes its data; with `oneFrame`,
// the bytes are that frame already.
bool PostProcess(const DICOMFileInfo& info, std::vector<uint8_t>& bytes, int frameIndex, bool oneFrame,
                 bool keepStoredBits, DICOMReader::Description& d) {
    const std::string& path = info.m_strFileName;
    const int allocated = info.m_iAllocated;
    if (allocated != 8 && allocated != 16 && allocated != 32)
        return Refuse(path, "only 8, 16 or 32 bits allocated per sample are supported", d);
    if (info.m_iStored == 12 && allocated != 16) return Refuse(path, "12 bits stored need 16 bits allocated", d);
    if (info.m_iComponentCount != 1 && info.m_iComponentCount != 3)
        return Refuse(path, "only one or three samples per pixel are supported", d);
    const bool colour = info.m_iComponentCount == 3;
    const bool ybr = colour && info.m_photometric.rfind("YBR_FULL", 0) == 0;
    if (colour && info.m_photometric.rfind("YBR", 0) == 0 && !(ybr && allocated == 8))
        return Refuse(path, ("the colour model " + info.m_photometric + " is not supported at " +
                             std::to_string(allocated) + " bits")
                                .c_str(),
                      d);
    const uint64_t frames = oneFrame ? 1 : uint64_t(info.m_ivSize.z);
    const uint64_t expected = AnnouncedBytes(info) / uint64_t(info.m_ivSize.z) * frames;
    const size_t pixels = size_t(info.m_ivSize.x) * size_t(info.m_ivSize.y);
    if (info.HasSharedChroma()) {
        if (info.m_ivSize.x % 2 != 0) return Refuse(path, "YBR_FULL_422 samples need an even number of columns", d);
        const uint64_t pairs = uint64_t(pixels / 2) * frames;
        if (bytes.size() < pairs * 4) return Refuse(path, "the pixel data are shorter than the image size", d);
        std::vector<uint8_t> widened(static_cast<size_t>(pairs * 6));
        WidenSharedChroma(bytes.data(), static_cast<size_t>(pairs), widened.data());
        bytes = std::move(widened);
    }
    if (expected == 0 || bytes.size() < expected) return Refuse(path, "the pixel data are shorter than the image size", d);
    bytes.resize(static_cast<size_t>(expected));
    if (colour && info.m_iPlanarConfig == 1) InterleavePlanes(bytes, pixels, size_t(allocated / 8));
    if (ybr) YbrToRgb(bytes.data(), bytes.size() / 3);

    const bool wide = allocated == 16;
    const bool widest = allocated == 32;
    const size_t samples = bytes.size() / size_t(allocated / 8);
    uint16_t* words = reinterpret_cast<uint16_t*>(bytes.data());
    uint32_t* longs = reinterpret_cast<uint32_t*>(bytes.data());
    if (wide && info.m_bIsBigEndian)
        for (size_t i = 0; i < samples; ++i) words[i] = static_cast<uint16_t>((words[i] >> 8) | (words[i] << 8));
    if (widest && info.m_bIsBigEndian)
        for (size_t i = 0; i < samples; ++i) longs[i] = __builtin_bswap32(longs[i]);

    // Signed samples are stored unsigned by one offset for every plane of every file: half
    // the stored range, so that a source value is the same voxel value wherever it lies.
    d.m_valueOffset = 0;
    if (info.m_bSigned) {
        const int stored = StoredBits(info);
        const int64_t offset = int64_t(1) << (stored - 1);
        const int64_t top = (int64_t(1) << stored) - 1;
        // The offset is a voxel value: 2^31 does not fit the reader's 32-bit signed field.
        if (offset > std::numeric_limits<int32_t>::max())
            return Refuse(path, "signed samples of 32 stored bits are not supported", d);
        d.m_valueOffset = static_cast<int32_t>(offset);
        // The stored bits are a two's complement number, whether or not the bits above them
        // repeat its sign.
        const auto shifted = [&](uint32_t raw) {
            int64_t v = int64_t(raw & uint64_t(top));
            if (v & offset) v -= int64_t(1) << stored;
            return std::clamp<int64_t>(v + offset, 0, top);
        };
        if (widest) {
            for (size_t i = 0; i < samples; ++i) longs[i] = static_cast<uint32_t>(shifted(longs[i]));
        } else if (wide) {
            for (size_t i = 0; i < samples; ++i) words[i] = static_cast<uint16_t>(shifted(words[i]));
        } else {
            for (size_t i = 0; i < samples; ++i) bytes[i] = static_cast<uint8_t>(shifted(bytes[i]));
        }
    }

    // MONOCHROME1 shows its lowest value white: turned over within the stored range, so that a
    // higher voxel value is brighter as everywhere else.
    if (IsInverted(info)) {
        const uint32_t top = uint32_t((uint64_t(1) << StoredBits(info)) - 1);
        if (widest) {
            for (size_t i = 0; i < samples; ++i) longs[i] = top - std::min(longs[i], top);
        } else if (wide) {
            for (size_t i = 0; i < samples; ++i) words[i] = static_cast<uint16_t>(top - std::min<uint32_t>(words[i], top));
        } else {
            for (size_t i = 0; i < samples; ++i) bytes[i] = static_cast<uint8_t>(top - std::min<uint32_t>(bytes[i], top));
        }
    }

    d.m_reducedFrom = 0;
    if (info.m_iStored == 12 && !keepStoredBits) {
        d.m_reducedFrom = 12;
        for (size_t i = 0; i < samples; ++i)
            bytes[i] = static_cast<uint8_t>(std::min(255.0f, static_cast<float>(words[i]) * k_twelveToEightBits));
        bytes.resize(samples);
        d.m_dataType = ProjectIO::UINT8;
        d.m_bitDepth = 8;
    } else if (widest) {
        d.m_dataType = ProjectIO::UINT32;
        d.m_bitDepth = 32;
    } else if (wide) {
        // Any other stored width within 16 allocated bits keeps its values.
        d.m_dataType = ProjectIO::UINT16;
        d.m_bitDepth = 16;
    } else {
        d.m_dataType = ProjectIO::UINT8;
        d.m_bitDepth = 8;
    }

    d.m_width = info.m_ivSize.x;
    d.m_height = info.m_ivSize.y;
    d.m_depth = info.m_ivSize.z;
    d.m_channels = static_cast<ProjectIO::Channels>(info.m_iComponentCount);
    d.m_colorchannels = static_cast<int16_t>(info.m_iComponentCount);

    size_t begin = 0;
    size_t length = bytes.size();
    if (info.m_ivSize.z >= 2 && !oneFrame) {
        if (frameIndex < 0 || frameIndex >= info.m_ivSize.z) {
            Print(LogError, "DICOM file %s holds %d frames; frame %d does not exist", path.c_str(), info.m_ivSize.z,
                  frameIndex);
            return false;
        }
        length = bytes.size() / static_cast<size_t>(info.m_ivSize.z);
        begin = length * static_cast<size_t>(frameIndex);
    }
    d.m_pData.reset(new uint8_t[length]);
    if (length) memcpy(d.m_pData.get(), bytes.data() + begin, length);
    d.m_dataSize = length;
    return true;
}

bool SameLayout(const DICOMReader::Description& a, const DICOMReader::Description& b) {
    return a.m_width == b.m_width && a.m_height == b.m_height && a.m_dataType == b.m_dataType &&
           a.m_channels == b.m_channels;
}

}  // namespace

DICOMReader::Description DICOMReader::ReadDICOM(const std::string& path, int frameIndex, bool keepStoredBits) {
    Description d;
    // Plane reads parse with a reader of their own: the volume's voxel size stays the one
    // taken when the series was opened.
    DICOMReader parser;
    DICOMFileInfo info(path);
    if (!parser.GetDICOMFileInfo(path, info)) {
        const std::string why = parser.m_parseFailure.empty() ? "it is not a DICOM image file the header parser understands"
                                                              : parser.m_parseFailure;
        Refuse(path, why.c_str(), d);
        return d;
    }
    if (HasForeignColourModel(info)) {
        Refuse(path, ("its colour model " + info.m_photometric + " is not supported").c_str(), d);
        return d;
    }
    const uint64_t announced = AnnouncedBytes(info);
    if (announced == 0) {
        Refuse(path, "the header announces no pixel data", d);
        return d;
    }
    struct stat status {};
    const uint64_t fileBytes = GetFileStats(path, status) ? static_cast<uint64_t>(status.st_size) : 0;
    if (announced > DICOMDecoding::k_maxPixelBytes ||
        (info.m_bIsJPEGEncoded && announced / DICOMDecoding::k_maxCompressionRatio > fileBytes)) {
        Refuse(path, "the image size in the header is larger than the file can hold", d);
        return d;
    }
    // The decode holds the pixel data about twice (decoded and cut or converted): both must
    // fit the memory there is before any is taken.
    const uint64_t available = GetSystemMemoryStatus().availablePhysical;
    if (available > 0 && announced * 2 > available) {
        const std::string why = "decoding its image takes twice its " + std::to_string(announced >> 20) +
                                " MiB, more than the " + std::to_string(available >> 20) + " MiB of memory available";
        Refuse(path, why.c_str(), d);
        return d;
    }

    std::vector<uint8_t> bytes;
    bool oneFrame = false;
    const bool rle = info.m_transferSyntax == k_rleLossless;
    if (info.m_deflated) {
        std::string why;
        if (!DICOMDecoding::ReadDeflatedPixels(info, 0, info.m_iDataSize, bytes, why)) {
            Refuse(path, why.c_str(), d);
            return d;
        }
    } else if (rle) {
        std::string why;
        if (!DICOMDecoding::DecodeRle(info, frameIndex, bytes, why)) {
            Refuse(path, why.c_str(), d);
            return d;
        }
        // One frame, its samples a pixel together, whatever the header's planar configuration.
        oneFrame = true;
        info.m_iPlanarConfig = 0;
    } else if (!info.m_bIsJPEGEncoded) {
        if (uint64_t(info.m_iOffsetToData) + info.m_iDataSize > fileBytes) {
            Refuse(path, "the file ends inside its pixel data", d);
            return d;
        }
        if (!info.GetData(bytes)) {
            d.m_failure = "its pixel data cannot be read";
            return d;
        }
    } else if (info.m_isJ2K) {
        if (!info.GetJ2kFrame(frameIndex, bytes)) {
            d.m_failure = "its JPEG 2000 frame cannot be read";
            return d;
        }
        if (bytes.empty()) {
            Refuse(path, "the JPEG 2000 code stream is empty", d);
            return d;
        }
        // The code stream may not hold more than the header announces for one frame.
        const uint64_t frameSamples = uint64_t(info.m_ivSize.x) * uint64_t(info.m_ivSize.y) *
                                      uint64_t(std::max(1, info.m_iComponentCount));
        d = DecodeJ2kData(bytes.data(), static_cast<uint32_t>(bytes.size()), frameSamples, keepStoredBits);
        d.m_depth = info.m_ivSize.z;
        if (!d.m_pData) {
            d.m_failure = "its JPEG 2000 code stream cannot be decoded";
            return d;
        }
        // A code stream of another size than the header's image would make planes of another
        // size; refused, naming the frame.
        if (d.m_width != info.m_ivSize.x || d.m_height != info.m_ivSize.y ||
            int(d.m_channels) != std::min(4, info.m_iComponentCount)) {
            const std::string why = "frame " + std::to_string(frameIndex) + " decodes to " + std::to_string(d.m_width) +
                                    " x " + std::to_string(d.m_height) + " pixels of " + std::to_string(int(d.m_channels)) +
                                    " sample(s); the header announces " + std::to_string(info.m_ivSize.x) + " x " +
                                    std::to_string(info.m_ivSize.y) + " of " + std::to_string(info.m_iComponentCount);
            Description refused;
            Refuse(path, why.c_str(), refused);
            return refused;
        }
        if (IsInverted(info)) InvertPlane(d, info);
        return d;
    } else {
        std::string why;
        if (!DICOMDecoding::DecompressWithLibrary(info, frameIndex, bytes, oneFrame, why)) {
            Refuse(path, why.empty() ? "its compressed pixel data cannot be decoded" : why.c_str(), d);
            return d;
        }
    }
    if (!PostProcess(info, bytes, frameIndex, oneFrame, keepStoredBits, d)) {
        Description refused;
        refused.m_failure = d.m_failure;
        return refused;
    }
    return d;
}

KZ::Status DICOMReader::OpenFiles(const std::vector<std::string>& paths) {
    if (paths.empty()) return KZ::Status::InvalidArgument("no files to open");
    return OpenOutcome(LoadSeries(paths), paths.front(), "a DICOM series");
}

bool DICOMReader::LoadSeries(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files.clear();
    m_voxelSize = glm::vec3(1.0f);
    Cleanup();
    m_description = Description();
    m_reducedFrom = 0;
    std::vector<DICOMSeriesOrder::Slice> slices;
    for (const std::string& path : paths) {
        DICOMFileInfo info(path);
        // A file of the series that does not parse would silently leave a gap in the volume.
        if (!GetDICOMFileInfo(path, info)) {
            NoteFailure(path, m_parseFailure.empty() ? "it is not a DICOM file" : m_parseFailure);
            m_files.clear();
            return false;
        }
        // A file cut inside its pixel data is refused now, not after a conversion's worth of planes.
        struct stat status {};
        if (!info.m_bIsJPEGEncoded && !info.m_deflated && GetFileStats(path, status) &&
            uint64_t(info.m_iOffsetToData) + info.m_iDataSize > uint64_t(status.st_size)) {
            NoteFailure(path, "the file ends inside its pixel data (it is cut short)");
            m_files.clear();
            return false;
        }
        slices.push_back({path, std::move(info)});
    }
    float positionSpacing = 0.0f;
    std::string overlap;
    if (!DICOMSeriesOrder::Order(slices, positionSpacing, overlap)) {
        NoteFailure("", "The DICOM series cannot be one volume: " + overlap);
        return false;
    }
    // Planes are files, or the frames of one file: the frames of several would be read as one
    // frame a file.
    if (slices.size() >= 2) {
        for (auto it = slices.rbegin(); it != slices.rend(); ++it) {
            const auto& slice = *it;
            if (slice.info.m_ivSize.z <= 1) continue;
            NoteFailure(slice.path, "it holds " + std::to_string(slice.info.m_ivSize.z) + " frames, and the series " +
                                        std::to_string(slices.size()) +
                                        " files: a volume is one multi-frame file alone or files of one frame each "
                                        "(move the multi-frame file into a folder of its own)");
            return false;
        }
    }
    for (const auto& slice : slices) m_files.push_back(slice.path);
    // The spacing of the planes: along the slice normal where the files state their positions,
    // else between the slice locations of the first two; a multi-frame file's frames by their
    // grid frame offsets.
    m_sliceSpacing = 1.0f;
    m_hasSliceSpacing = false;
    if (slices.size() >= 2) {
        m_sliceSpacing = DICOMSeriesOrder::HavePositions(slices)
                             ? positionSpacing
                             : slices[1].info.m_fSliceLocation - slices[0].info.m_fSliceLocation;
        m_hasSliceSpacing = DICOMSeriesOrder::HavePositions(slices) ||
                            slices[1].info.m_fSliceLocation != slices[0].info.m_fSliceLocation;
    } else if (slices.size() == 1 && slices[0].info.m_frameOffsetCount == 2 && slices[0].info.m_ivSize.z >= 2) {
        m_sliceSpacing = slices[0].info.m_frameOffsets[1] - slices[0].info.m_frameOffsets[0];
        m_hasSliceSpacing = true;
    }
    if (m_files.empty()) {
        Print(LogError, "No DICOM file to open");
        return false;
    }
    // The first file's spacing and thickness describe the volume.
    DICOMFileInfo first(m_files.front());
    m_hasPixelSpacing = m_hasThickness = false;
    GetDICOMFileInfo(m_files.front(), first);
    try {
        m_description = ReadDICOM(m_files.front(), 0, m_keepStoredBits);
    } catch (const std::exception& error) {
        m_description = Description();
        m_description.m_failure = std::string("it cannot be decoded: ") + error.what();
    }
    const bool decoded = m_description.m_pData != nullptr;
    if (!decoded) NoteFailure(m_files.front(), m_description.m_failure.empty() ? "it cannot be decoded" : m_description.m_failure);
    Cleanup();
    m_reducedFrom = decoded ? m_description.m_reducedFrom : 0;
    TakeStatedWindow(first);
    return decoded;
}

void DICOMReader::TakeStatedWindow(const DICOMFileInfo& info) {
    m_hasWindow = false;
    if (!info.m_hasWindow || !std::isfinite(info.m_fWindowCenter) || info.m_iComponentCount != 1) return;
    // Window Center and Width count in rescaled values (Hounsfield units for CT): back to the
    // stored samples, then as the samples were delivered (offset, turned over, reduced).
    const float scale = info.m_fScale != 0.0f && std::isfinite(info.m_fScale) ? info.m_fScale : 1.0f;
    const float bias = std::isfinite(info.m_fBias) ? info.m_fBias : 0.0f;
    const float width = -info.m_fWindowWidth;
    float lower = (info.m_fWindowCenter - width / 2 - bias) / scale + float(m_description.m_valueOffset);
    float upper = (info.m_fWindowCenter + width / 2 - bias) / scale + float(m_description.m_valueOffset);
    if (lower > upper) std::swap(lower, upper);
    if (IsInverted(info)) {
        const float top = float((uint64_t(1) << StoredBits(info)) - 1);
        const float l = top - upper, u = top - lower;
        lower = l;
        upper = u;
    }
    if (m_reducedFrom == 12) {
        lower *= k_twelveToEightBits;
        upper *= k_twelveToEightBits;
    }
    if (!std::isfinite(lower) || !std::isfinite(upper) || upper <= lower) return;
    m_hasWindow = true;
    m_windowLower = lower;
    m_windowUpper = upper;
}

int32_t DICOMReader::GetValueOffset() const {
    const int32_t offset = m_description.m_valueOffset;
    return m_description.m_reducedFrom == 12 ? static_cast<int32_t>(float(offset) * k_twelveToEightBits) : offset;
}

bool DICOMReader::GetStatedWindow(float& lower, float& upper) const {
    if (!m_hasWindow) return false;
    lower = m_windowLower;
    upper = m_windowUpper;
    return true;
}

glm::ivec3 DICOMReader::GetSize() const {
    const int planes = m_files.size() == 1 ? m_description.m_depth : static_cast<int>(m_files.size());
    return {m_description.m_width, m_description.m_height, planes};
}

glm::vec3 DICOMReader::GetVoxelDimensions() {
    if (m_sliceSpacing != 0.0f && !std::isnan(m_sliceSpacing))
        return {m_voxelSize.x, m_voxelSize.y, std::fabs(m_sliceSpacing)};
    return m_voxelSize;
}

PhysicalVoxelSize DICOMReader::GetPhysicalVoxelSize() {
    if (!m_hasPixelSpacing) return {};
    // Pixel Spacing holds the row spacing (y) first, then the column spacing (x).
    PhysicalVoxelSize physical{{m_voxelSize.y, m_voxelSize.x, 0.0f}, "mm"};
    if (m_hasSliceSpacing && m_sliceSpacing != 0.0f && std::isfinite(m_sliceSpacing))
        physical.size.z = std::fabs(m_sliceSpacing);
    else if (m_hasThickness)
        physical.size.z = m_voxelSize.z;
    else if (GetSize().z <= 1)
        physical.size.z = physical.size.x;
    return physical;
}

Raster DICOMReader::ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const glm::ivec3 full = GetSize();
    if (offset.x != 0 || offset.y != 0 || size.z != 1 || size.x != full.x || size.y != full.y) {
        QVASSERT(false, "Reading arbitrary block from dicom not supported");
        return Raster();
    }
    if (m_files.empty() || full.x <= 0 || offset.z < 0 || offset.z >= full.z) {
        Print(LogError, "DICOM plane %d is outside the volume of %d planes", offset.z, full.z);
        return Raster();
    }
    return ReadImagePlane(offset.z);
}

Raster DICOMReader::ReadImagePlane(int z) {
    const std::string& path = m_files[static_cast<size_t>(z) % m_files.size()];
    Description plane;
    try {
        plane = ReadDICOM(path, z, m_keepStoredBits);
    } catch (const std::exception& error) {
        NoteFailure(path, std::string("it cannot be decoded: ") + error.what());
        return Raster();
    }
    if (!plane.m_pData) {
        NoteFailure(path, plane.m_failure.empty() ? "it cannot be decoded" : plane.m_failure);
        return Raster();
    }
    const auto type = ProjectIO::DataTypeAndChannelToRasterType(m_description.m_dataType, m_description.m_channels);
    const size_t rowBytes = size_t(m_description.m_width) * Raster::GetBytesPerVoxel(type);
    if (!SameLayout(plane, m_description) || plane.m_dataSize < rowBytes * size_t(plane.m_height)) {
        NoteFailure(path, "its size, channels or bit depth differ from the first plane's");
        Print(LogError,
              "DICOM file %s (%dx%d, %d channels, %d bits) does not match the first plane of the series (%dx%d, %d "
              "channels, %d bits)",
              path.c_str(), plane.m_width, plane.m_height, int(plane.m_channels), plane.m_bitDepth,
              m_description.m_width, m_description.m_height, int(m_description.m_channels), m_description.m_bitDepth);
        return Raster();
    }
    Raster raster = Raster::ConstructEmpty(type, glm::ivec3(m_description.m_width, m_description.m_height, 1));
    if (raster.Valid()) Read(raster, plane);
    return raster;
}

void DICOMReader::Read(Raster& raster, const Description& plane) const {
    const size_t rowBytes = size_t(plane.m_width) * raster.GetBytesPerVoxel();
    for (int r = 0; r < plane.m_height; ++r)
        memcpy(raster.GetScanLinePtr(r, 0), plane.m_pData.get() + size_t(r) * rowBytes, rowBytes);
}

void DICOMReader::Cleanup() {
    m_description.m_pData.reset();
    m_description.m_dataSize = 0;
}

KZ::Result<DataProvider> OpenDICOMs(std::vector<std::string> files) {
    auto reader = std::make_shared<DICOMReader>();
    if (KZ::Status opened = reader->OpenFiles(files); !opened.IsOk()) {
        QVWARN("Could not open the DICOM series starting with %s", files.empty() ? "(no file)" : files.front().c_str());
        return opened;
    }
    return DataProvider(reader);
}
