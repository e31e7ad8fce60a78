#include "voxels/jpegreader.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "kzframework/kzassert.h"

namespace {

constexpr uint64_t k_maxJpegDecodedBytes = uint64_t(4) << 30;
// Far beyond what a real JPEG reaches: more pixels than that is a damaged header.
constexpr uint64_t k_maxCompressionRatio = 1 << 16;

struct ErrorManager {
    jpeg_error_mgr m_manager;  // first: libjpeg hands us a pointer to it
    jmp_buf m_jump;
    const std::string* m_path;
    std::string m_failure;
};

void OutputMsg(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    Print(LogWarning, "JPEG file %s: %s", errors->m_path->c_str(), text);
    errors->m_failure = text;
}

void ErrorExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    errors->m_failure = "it cannot be decoded as JPEG: " + errors->m_failure;
    longjmp(errors->m_jump, 1);
}

// libjpeg fills the rest of a file cut short with grey and only warns: that plane would be
// stored as if it were whole.
void EmitMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
        auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
        (*cinfo->err->output_message)(cinfo);
        errors->m_failure = "the file ends before its image data do (it is cut short)";
        longjmp(errors->m_jump, 1);
    }
    if (level < 0) (*cinfo->err->output_message)(cinfo);
}

// CMYK ink to RGB, as Pillow converts it: each colour is what its ink and the black leave of
// the white, in integer arithmetic rounded as Pillow rounds. Adobe's writers (Photoshop,
// Pillow through libjpeg) store the inks inverted and say so with their marker.
void CmykToRgb(const uint8_t* cmyk, size_t pixels, bool inverted, uint8_t* rgb) {
    const auto times = [](int a, int b) {
        const int t = a * b + 128;
        return ((t >> 8) + t) >> 8;
    };
    for (size_t i = 0; i < pixels; ++i, cmyk += 4, rgb += 3) {
        const int k = inverted ? 255 - cmyk[3] : cmyk[3];
        const int white = 255 - k;
        for (int c = 0; c < 3; ++c) {
            const int ink = inverted ? 255 - cmyk[c] : cmyk[c];
            rgb[c] = static_cast<uint8_t>(std::clamp(white - times(ink, white), 0, 255));
        }
    }
}

}  // namespace

JPEGReader::Description JPEGReader::ReadJPEG(const std::string& path) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        QVWARN("Could not open JPEG file %s", path.c_str());
        Description refused;
        refused.m_failure = std::string("the file cannot be opened: ") + std::strerror(errno);
        return refused;
    }
    std::error_code sizeError;
    const uint64_t fileBytes = std::filesystem::file_size(path, sizeError);
    // Everything with a destructor lives before setjmp: libjpeg's errors jump back here.
    Description d;
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    errors.m_path = &path;
    cinfo.err = jpeg_std_error(&errors.m_manager);
    errors.m_manager.error_exit = ErrorExit;
    errors.m_manager.output_message = OutputMsg;
    errors.m_manager.emit_message = EmitMessage;
    if (setjmp(errors.m_jump)) {
        jpeg_destroy_decompress(&cinfo);
        fclose(file);
        Description refused;
        refused.m_failure = errors.m_failure;
        return refused;
    }
    // Created with the version of the library we build against (jpeg_create_decompress).
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    d.m_width = cinfo.output_width;
    d.m_height = cinfo.output_height;
    // CMYK (and YCCK, which libjpeg hands out as CMYK) becomes RGB: inks are no channels to look at.
    const bool cmyk = cinfo.out_color_space == JCS_CMYK && cinfo.output_components == 4;
    d.m_components = static_cast<uint16_t>(cmyk ? 3 : cinfo.output_components);
    d.m_channelCount = d.m_components;
    d.m_bits = cinfo.data_precision;
    // The library hands out 8-bit samples whatever the precision of the file.
    d.m_dataType = ProjectIO::UINT8;
    const size_t rowBytes = size_t(d.m_width) * d.m_components;
    const size_t fileRowBytes = size_t(d.m_width) * size_t(cinfo.output_components);
    const uint64_t decodedBytes = uint64_t(fileRowBytes) * d.m_height;
    if (cinfo.output_components < 1 || cinfo.output_components > 4 || decodedBytes > k_maxJpegDecodedBytes ||
        (fileBytes && decodedBytes / k_maxCompressionRatio > fileBytes)) {
        Print(LogWarning, "JPEG file %s: %ux%u pixels of %u components cannot be a plane", path.c_str(), d.m_width,
              d.m_height, unsigned(d.m_components));
        errors.m_failure = "its header gives a size that cannot come from a file this small";
        longjmp(errors.m_jump, 1);
    }
    d.m_pixels.resize(rowBytes * d.m_height);
    std::vector<uint8_t> inks(cmyk ? fileRowBytes : 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        const size_t y = cinfo.output_scanline;
        JSAMPROW row = cmyk ? inks.data() : d.m_pixels.data() + y * rowBytes;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
        if (cmyk) CmykToRgb(inks.data(), d.m_width, cinfo.saw_Adobe_marker, d.m_pixels.data() + y * rowBytes);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    fclose(file);
    return d;
}

bool JPEGReader::Matches(const Description& d, const Description& first, const std::string& path) {
    if (d.m_width == first.m_width && d.m_height == first.m_height && d.m_channelCount == first.m_channelCount)
        return true;
    QVWARN("JPEG file %s (%ux%u, %d channels) does not match the first file of the stack (%ux%u, %d channels)",
           path.c_str(), d.m_width, d.m_height, d.m_channelCount, first.m_width, first.m_height, first.m_channelCount);
    return false;
}

std::string JPEGReader::Describe(const Description& d) {
    return std::to_string(d.m_width) + " x " + std::to_string(d.m_height) + " pixels of " +
           std::to_string(d.m_channelCount) + " channel(s)";
}

void JPEGReader::ReportArbitraryRead() {
    QVASSERT(false, "Reading arbitrary block from a sequence of jpegs is not supported");
}

void JPEGReader::Read(Raster& target, const Description& d) {
    const size_t rowBytes = size_t(d.m_width) * d.m_components;
    for (uint32_t y = 0; y < d.m_height; ++y)
        memcpy(target.GetScanLinePtr(static_cast<int>(y), 0), d.m_pixels.data() + y * rowBytes, rowBytes);
}

KZ::Result<DataProvider> OpenJPEGs(std::vector<std::string> paths) {
    auto reader = std::make_shared<JPEGReader>();
    if (KZ::Status opened = reader->OpenFiles(paths); !opened.IsOk()) {
        QVWARN("Could not open the JPEG stack starting with %s", paths.empty() ? "(no file)" : paths.front().c_str());
        return opened;
    }
    return DataProvider(reader);
}
