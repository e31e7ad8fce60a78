#include "voxels/j2khelper.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "kzframework/kzassert.h"

namespace {

constexpr OPJ_SIZE_T k_streamBufferSize = 0x100000;
// Larger planes are taken as a damaged header rather than allocated.
constexpr uint64_t k_maxPlaneBytes = uint64_t(2) << 30;
// About 255/4095: 12-bit samples scale to bytes, 4095 to 255.
constexpr float k_twelveToEightBits = 0.062271062f;

struct MemoryCursor {
    const uint8_t* start;
    const uint8_t* end;
    const uint8_t* current;
};

OPJ_SIZE_T ReadCallback(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* cursor = static_cast<MemoryCursor*>(user);
    if (cursor->current >= cursor->end) return static_cast<OPJ_SIZE_T>(-1);
    const OPJ_SIZE_T left = static_cast<OPJ_SIZE_T>(cursor->end - cursor->current);
    const OPJ_SIZE_T n = std::min(count, left);
    if (n == 0) return static_cast<OPJ_SIZE_T>(-1);
    memcpy(buffer, cursor->current, n);
    cursor->current += n;
    return n;
}

OPJ_OFF_T SkipCallback(OPJ_OFF_T count, void* user) {
    auto* cursor = static_cast<MemoryCursor*>(user);
    const OPJ_OFF_T position = static_cast<OPJ_OFF_T>(cursor->current - cursor->start) + count;
    // Never beyond the input: the library then sees the end of the data and not a wild pointer.
    if (position < 0) return -1;
    const OPJ_OFF_T length = static_cast<OPJ_OFF_T>(cursor->end - cursor->start);
    cursor->current = cursor->start + std::min(position, length);
    return count;
}

OPJ_BOOL SeekCallback(OPJ_OFF_T position, void* user) {
    auto* cursor = static_cast<MemoryCursor*>(user);
    if (position < 0 || position > static_cast<OPJ_OFF_T>(cursor->end - cursor->start)) return OPJ_FALSE;
    cursor->current = cursor->start + position;
    return OPJ_TRUE;
}

std::string Trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

void InfoHandler(const char* message, void*) { Print(LogInfo, "[INFO] %s", Trimmed(message).c_str()); }

void WarningHandler(const char* message, void*) { QVWARN("[WARNING] %s", Trimmed(message).c_str()); }

// The library's error is raised once the failing call has returned: an exception must
// not cross the library's C frames.
void ErrorHandler(const char* message, void* user) {
    const std::string text = Trimmed(message);
    Print(LogError, "[ERROR] %s", text.c_str());
    PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
    auto* first = static_cast<std::string*>(user);
    if (first->empty()) first->assign(text);
}

// Owns what a decode creates, so that every failure path releases it.
struct Decoding {
    opj_stream_t* stream = nullptr;
    opj_codec_t* codec = nullptr;
    opj_image_t* image = nullptr;
    std::string error;

    ~Decoding() {
        if (image) opj_image_destroy(image);
        if (codec) opj_destroy_codec(codec);
        if (stream) opj_stream_destroy(stream);
    }
    [[noreturn]] void Fail(const char* own) const { throw std::logic_error(error.empty() ? own : error); }
};

void ConvertImage(const opj_image_t* image, bool keepTwelveBits, DICOMReader::Description& d) {
    if (!image || image->numcomps == 0 || !image->comps) return;
    const opj_image_comp_t& c0 = image->comps[0];
    const uint32_t n = image->numcomps;
    for (uint32_t c = 0; c < n; ++c) {
        const opj_image_comp_t& ci = image->comps[c];
        if (ci.w != c0.w || ci.h != c0.h || ci.prec != c0.prec)
            throw std::logic_error("Components have different sizes or precisions.");
        if (!ci.data) throw std::logic_error("Component data are missing.");
    }
    if (c0.prec > 16) throw std::logic_error("Components of more than 16 bits are not supported.");
    if (c0.w == 0 || c0.h == 0 || c0.w > uint32_t(std::numeric_limits<int32_t>::max()) ||
        c0.h > uint32_t(std::numeric_limits<int32_t>::max()))
        throw std::logic_error("The image has no pixels.");
    const uint32_t used = std::min<uint32_t>(n, 4);
    // 12 bits become bytes unless kept; other precisions above 8 bits keep their values in 16 bits.
    const bool reduce = c0.prec == 12 && !keepTwelveBits;
    const bool wide = c0.prec > 8 && !reduce;
    d.m_reducedFrom = reduce ? 12 : 0;
    const uint32_t bytes = wide ? 2 : 1;
    const uint64_t pixels = uint64_t(c0.w) * c0.h;
    const uint64_t total = pixels * n * bytes;
    if (total > k_maxPlaneBytes) throw std::logic_error("The image is too large for one plane.");

    d.m_width = static_cast<int32_t>(c0.w);
    d.m_height = static_cast<int32_t>(c0.h);
    d.m_channels = static_cast<ProjectIO::Channels>(used);
    d.m_colorchannels = static_cast<int16_t>(used);
    d.m_dataType = wide ? ProjectIO::UINT16 : ProjectIO::UINT8;
    d.m_bitDepth = wide ? 16 : 8;
    d.m_dataSize = static_cast<size_t>(total);
    d.m_pData.reset(new uint8_t[d.m_dataSize]());

    // Signed samples are stored unsigned by one offset, half their range, for every plane.
    const int32_t offset = c0.sgnd ? int32_t(1) << (c0.prec - 1) : 0;
    d.m_valueOffset = offset;
    if (wide) {
        auto* out = reinterpret_cast<uint16_t*>(d.m_pData.get());
        for (uint64_t k = 0; k < pixels; ++k)
            for (uint32_t c = 0; c < used; ++c)
                out[k * used + c] = static_cast<uint16_t>(image->comps[c].data[k] + offset);
    } else {
        uint8_t* out = d.m_pData.get();
        for (uint64_t k = 0; k < pixels; ++k)
            for (uint32_t c = 0; c < used; ++c) {
                const OPJ_INT32 s = image->comps[c].data[k] + offset;
                out[k * used + c] = reduce ? static_cast<uint8_t>(static_cast<int32_t>(s * k_twelveToEightBits))
                                                  : static_cast<uint8_t>(s);
            }
    }
}

uint32_t BigEndian32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// The image and tile sizes of the code stream's first marker segment, checked before the
// library sets up its tiles: every tile needs a tile-part header (14 bytes at least), so a
// short stream that announces a great many tiles is damaged, and an image larger than the
// caller allows is refused before anything is allocated.
void CheckSizes(const uint8_t* data, uint32_t length, uint64_t maxSamples) {
    constexpr uint32_t k_sizBytes = 4 + 38;  // SOC, SIZ marker and its fields up to Csiz
    if (length < k_sizBytes || data[0] != 0xFF || data[1] != 0x4F || data[2] != 0xFF || data[3] != 0x51) return;
    const uint8_t* siz = data + 6;  // after the marker and Lsiz, at Rsiz
    const uint32_t width = BigEndian32(siz + 2), height = BigEndian32(siz + 6);
    const uint32_t x0 = BigEndian32(siz + 10), y0 = BigEndian32(siz + 14);
    const uint32_t tileWidth = BigEndian32(siz + 18), tileHeight = BigEndian32(siz + 22);
    const uint32_t tileX0 = BigEndian32(siz + 26), tileY0 = BigEndian32(siz + 30);
    const uint32_t components = (uint32_t(siz[34]) << 8) | siz[35];
    if (width <= x0 || height <= y0 || tileWidth == 0 || tileHeight == 0 || tileX0 > x0 || tileY0 > y0) return;
    const uint64_t samples = uint64_t(width - x0) * (height - y0) * components;
    if (maxSamples && samples > maxSamples) throw std::logic_error("The code stream holds a larger image than announced.");
    const uint64_t tiles = ((uint64_t(width) - tileX0 + tileWidth - 1) / tileWidth) *
                           ((uint64_t(height) - tileY0 + tileHeight - 1) / tileHeight);
    if (tiles > length / 14 + 1) throw std::logic_error("The code stream announces more tiles than it can hold.");
}

}  // namespace

DICOMReader::Description DecodeJ2kData(const uint8_t* data, uint32_t length, uint64_t maxSamples, bool keepTwelveBits) {
    if (!data) throw std::logic_error("input data is null");
    CheckSizes(data, length, maxSamples);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    parameters.decod_format = 0;  // a raw code stream, not the JP2 file format

    MemoryCursor cursor{data, data + length, data};
    Decoding decoding;
    decoding.stream = opj_stream_create(k_streamBufferSize, OPJ_TRUE);
    if (!decoding.stream) throw std::logic_error("fail to ceate stream:opj_stream_create");
    opj_stream_set_user_data(decoding.stream, &cursor, nullptr);
    opj_stream_set_user_data_length(decoding.stream, length);
    opj_stream_set_read_function(decoding.stream, ReadCallback);
    opj_stream_set_skip_function(decoding.stream, SkipCallback);
    opj_stream_set_seek_function(decoding.stream, SeekCallback);

    decoding.codec = opj_create_decompress(OPJ_CODEC_J2K);
    if (!decoding.codec) throw std::logic_error("[ERROR] openjpeg - failed to setup the decoder");
    opj_set_info_handler(decoding.codec, InfoHandler, nullptr);
    opj_set_warning_handler(decoding.codec, WarningHandler, nullptr);
    opj_set_error_handler(decoding.codec, ErrorHandler, &decoding.error);
    if (!opj_setup_decoder(decoding.codec, &parameters)) decoding.Fail("[ERROR] openjpeg - failed to setup the decoder");
    // A code stream cut short is an error, not a silently blurred or blank plane.
    opj_decoder_set_strict_mode(decoding.codec, OPJ_TRUE);
    if (!opj_read_header(decoding.stream, decoding.codec, &decoding.image) || !decoding.error.empty())
        decoding.Fail("[ERROR] openjpeg - failed to read the header");
    if (maxSamples) {
        const opj_image_t& header = *decoding.image;
        const uint64_t samples = uint64_t(header.x1 - std::min(header.x0, header.x1)) *
                                 uint64_t(header.y1 - std::min(header.y0, header.y1)) * header.numcomps;
        if (samples > maxSamples) throw std::logic_error("The code stream holds a larger image than announced.");
    }
    if (!opj_decode(decoding.codec, decoding.stream, decoding.image) ||
        !opj_end_decompress(decoding.codec, decoding.stream) || !decoding.error.empty())
        decoding.Fail("[ERROR] openjpeg - failed to decode image");

    DICOMReader::Description description;
    ConvertImage(decoding.image, keepTwelveBits, description);
    return description;
}
