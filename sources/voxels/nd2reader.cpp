/*
 * Serves boxes of voxels from an ND2 file by copying them out of whole planes that the library
 * decodes. Opening turns the attribute and metadata texts and the loop coordinates into plain
 * members; reading then uses these to choose the raster type, find the sequence index of each
 * plane and clip the box. Both steps hold the same mutex because they share the file handle and
 * those members, while the getters read them without it. The handle stays with the reader until
 * the next open or its destruction.
 */
#include "voxels/nd2reader.h"

#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "kzframework/kzassert.h"
#include "kzframework/jsontext.h"
#include "platform/nd2sdk.h"

namespace {

// Parses a text the library handed out and releases it. Null or damaged texts give null.
Json::Value TakeJson(LIMSTR text) {
    Json::Value value;
    if (!text) return value;
    const size_t length = strlen(text);
    KZ::ParseJsonText(text, text + length, value);
    // Freed only after the parse, which reads straight from the library's buffer.
    Lim_FileFreeString(text);
    return value;
}

// A missing key, a non-numeric value or a number outside int gives 0. The range is tested as a
// double first because asInt throws on a value it cannot hold: 3000000000 gives 0, 512.7 gives
// 512.
int IntMember(const Json::Value& object, const char* key) {
    if (!object.isObject()) return 0;
    const Json::Value& v = object[key];
    return v.isNumeric() && v.asDouble() >= -2147483648.0 && v.asDouble() <= 2147483647.0 ? v.asInt() : 0;
}

// Planes beyond this edge are not microscope images.
constexpr int k_maxPlaneEdge = 1 << 20;

}  // namespace

Nd2Reader::~Nd2Reader() {
    if (m_file) Lim_FileClose(m_file);
}

KZ::Status Nd2Reader::OpenFile(std::string path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The old handle must go before the next statement overwrites it. If the new open fails,
    // m_file is 0 and the destructor closes nothing twice.
    if (m_file) Lim_FileClose(m_file);
    // The library takes the path bytes as UTF-8, which is what our narrow paths are.
    m_file = Lim_FileOpenForReadUtf8(path.c_str());
    if (!m_file) {
        QVWARN("The ND2 library could not open %s", path.c_str());
        return KZ::Status::IOError(path + ": the ND2 library could not open it");
    }
    const Json::Value attributes = TakeJson(Lim_FileGetAttributes(m_file));
    m_width = IntMember(attributes, "widthPx");
    m_height = IntMember(attributes, "heightPx");
    m_bitsPerComponent = IntMember(attributes, "bitsPerComponentInMemory");
    m_componentCount = IntMember(attributes, "componentCount");
    // Holds for files without a ZStackLoop; the coordinate loop below replaces it.
    m_zCount = 1;
    KZ::Status outcome;
    if (m_width < 0 || m_height < 0 || m_width > k_maxPlaneEdge || m_height > k_maxPlaneEdge) {
        QVWARN("ND2 file %s has a plane of %d x %d pixels; it is not read", path.c_str(), m_width, m_height);
        // The refusal is kept rather than returned at once, so the metadata and loops are still
        // read and the file stays open.
        outcome = KZ::Status::NotSupported(path + ": it has a plane of " + std::to_string(m_width) + " x " +
                                           std::to_string(m_height) + " pixels, which is not read");
        // With zero edges ReadBlock finds x1 at most 0 and x0 at least 0, so its plane loop does
        // not run.
        m_width = m_height = 0;
    }

    const Json::Value metadata = TakeJson(Lim_FileGetMetadata(m_file));
    if (metadata.isObject() && metadata["channels"].isArray() && metadata["channels"].size() > 0 &&
        metadata["channels"][0].isObject() && metadata["channels"][0].isMember("volume")) {
        const Json::Value& calibration = metadata["channels"][0]["volume"]["axesCalibration"];
        m_physical = PhysicalVoxelSize();
        bool calibrated = true;
        // Axes are taken one by one, and an axis without a number keeps its voxel size. The
        // physical size is set only when all three are there: a calibration of two numbers changes
        // x and y and leaves m_physical empty.
        for (Json::ArrayIndex i = 0; i < 3; ++i) {
            if (calibration.isArray() && calibration.size() > i && calibration[i].isNumeric())
                m_voxelSize[static_cast<int>(i)] = calibration[i].asFloat();
            else
                calibrated = false;
        }
        if (calibrated) m_physical = {m_voxelSize, "\xCE\xBCm"};
    }

    // The order in which the loops are listed decides how SequenceIndex counts: a TimeLoop met
    // after a ZStackLoop makes z the outer loop.
    bool zSeen = false;
    const LIMUINT coordinates = Lim_FileGetCoordSize(m_file);
    for (LIMUINT i = 0; i < coordinates; ++i) {
        char name[128] = {};
        const LIMUINT size = Lim_FileGetCoordInfo(m_file, i, name, sizeof(name));
        // Ends the name even if the library filled all 128 bytes, so strcmp stays inside the
        // buffer.
        name[sizeof(name) - 1] = '\0';
        // Capped before the cast, since a large unsigned count would turn negative as an int.
        const int count = static_cast<int>(std::min<LIMUINT>(size, 1u << 30));
        if (std::strcmp(name, "TimeLoop") == 0) {
            m_frameCount = count;
            m_timeFirst = !zSeen;
        } else if (std::strcmp(name, "ZStackLoop") == 0) {
            m_zCount = count;
            zSeen = true;
        }
    }
    return outcome;
}

ProjectIO::DataType Nd2Reader::GetDataType() const {
    switch (m_bitsPerComponent) {
        case 8: return ProjectIO::UINT8;
        case 32: return ProjectIO::FLOAT;
        default: return ProjectIO::UINT16;
    }
}

// With five components the raster has one channel, and ReadBlock copies just the first component
// of each pixel.
ProjectIO::Channels Nd2Reader::GetChannelsCount() const {
    return static_cast<ProjectIO::Channels>(m_componentCount >= 2 && m_componentCount <= 4 ? m_componentCount : 1);
}

// The inner loop's length is the stride of the outer one. With 5 planes and 3 frames, plane 3 of
// frame 1 is 3 + 1 * 5 = 8 when time is first, else 3 * 3 + 1 = 10.
unsigned Nd2Reader::SequenceIndex(int z, int frame) const {
    return m_timeFirst ? static_cast<unsigned>(z + frame * m_zCount) : static_cast<unsigned>(z * m_frameCount + frame);
}

Raster Nd2Reader::ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file) {
        QVWARN("Nd2Reader::ReadBlock on a reader without an open file");
        return Raster();
    }
    Raster result = Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(GetDataType(), GetChannelsCount()), size);
    if (!result.Valid() || frame < 0 || frame >= m_frameCount) return result;
    LIMPICTURE picture;
    const LIMUINT components = static_cast<LIMUINT>(std::max(m_componentCount, 1));
    // One picture serves all planes of the call, so it is made before the loop and destroyed once
    // after it.
    if (!Lim_InitPicture(&picture, static_cast<LIMUINT>(m_width), static_cast<LIMUINT>(m_height),
                         static_cast<LIMUINT>(m_bitsPerComponent), components)) {
        QVWARN("Nd2Reader: no picture of %d x %d pixels with %d bits could be made", m_width, m_height, m_bitsPerComponent);
        return result;
    }
    const size_t bytesPerVoxel = result.GetBytesPerVoxel();
    // Bits are rounded up to whole bytes: three components of 12 bits take 3 * 2 = 6 bytes.
    const size_t pixelBytes = components * ((static_cast<size_t>(m_bitsPerComponent) + 7) / 8);
    const size_t copyBytes = std::min(bytesPerVoxel, pixelBytes);
    // The part of the box inside the plane.
    const int x0 = std::max(offset.x, 0), x1 = static_cast<int>(std::min<int64_t>(int64_t(offset.x) + size.x, m_width));
    // Summed in 64 bits because offset plus size can exceed an int. With offset.y -10, size.y 50
    // and a plane 30 high, rows 0 to 29 land in rows 10 to 39 of the result.
    const int y0 = std::max(offset.y, 0), y1 = static_cast<int>(std::min<int64_t>(int64_t(offset.y) + size.y, m_height));
    int failed = 0;
    for (int s = 0; s < size.z && x0 < x1; ++s) {
        const int z = offset.z + s;
        if (z < 0 || z >= m_zCount) continue;
        // A plane that fails stays zero and the others are still read; the failures are counted
        // for one warning at the end.
        if (Lim_FileGetImageData(m_file, SequenceIndex(z, frame), &picture) != LIM_OK) {
            ++failed;
            continue;
        }
        const auto* data = static_cast<const unsigned char*>(picture.pImageData);
        for (int y = y0; y < y1; ++y) {
            // Rows are stepped by the picture's own uiWidthBytes, which may be more than width
            // times pixel size.
            const unsigned char* source = data + static_cast<size_t>(y) * picture.uiWidthBytes + size_t(x0) * pixelBytes;
            unsigned char* target = result.GetScanLinePtr(y - offset.y, s) + size_t(x0 - offset.x) * bytesPerVoxel;
            // Equal pixel sizes let a row go in one copy; otherwise each pixel is copied alone,
            // cut to the smaller size so that neither buffer is overrun.
            if (pixelBytes == bytesPerVoxel) {
                std::memcpy(target, source, size_t(x1 - x0) * bytesPerVoxel);
            } else {
                for (int x = 0; x < x1 - x0; ++x)
                    std::memcpy(target + size_t(x) * bytesPerVoxel, source + size_t(x) * pixelBytes, copyBytes);
            }
        }
    }
    Lim_DestroyPicture(&picture);
    if (failed) QVWARN("Nd2Reader: the library delivered %d of the requested planes of frame %d no image", failed, frame);
    return result;
}

KZ::Result<DataProvider> OpenNd2(std::string path) {
    auto reader = std::make_shared<Nd2Reader>();
    // On failure the reader goes out of scope here, which also closes a file that was opened but
    // refused.
    if (KZ::Status opened = reader->OpenFile(std::move(path)); !opened.IsOk()) return opened;
    return DataProvider(reader);
}
