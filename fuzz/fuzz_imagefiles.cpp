// Opens arbitrary bytes as a DICOM header, a TIFF file (OME-TIFF and ImageJ descriptions
// included), a PNG stack, a JPEG stack, a DICOM series (raw, deflated, RLE, JPEG, JPEG-LS and
// JPEG 2000 pixel data) or a bare JPEG 2000 code stream (the first byte chooses) and reads the
// first plane.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "voxels/dicomreader.h"
#include "voxels/j2khelper.h"
#include "voxels/jpegreader.h"
#include "voxels/pngreader.h"
#include "voxels/tiffreader.h"
#include "kzframework/kzassert.h"
#include "fuzzsupport.h"

namespace {

void ReadFirstPlane(DataProvider provider) {
    if (!provider.Valid()) return;
    const glm::ivec3 size = provider.GetSize();
    provider.ReadBlock({0, 0, 0}, {size.x, size.y, 1}, 0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string s_path = "/tmp/qvistor-fuzz-image-" + std::to_string(getpid());
    QvFuzz::QuietEngine(2);
    if (size < 1) return 0;
    // Compressed DICOM images may announce up to 65536 times their file size; small files
    // keep that within the fuzzer's memory limit.
    if (data[0] % 6 == 4 && size > 4097) size = 4097;
    if (data[0] % 6 == 5) {
        try {
            DecodeJ2kData(data + 1, static_cast<uint32_t>(size - 1), uint64_t(1) << 22);
        } catch (const std::logic_error&) {
        }
        return 0;
    }
    FILE* file = fopen(s_path.c_str(), "wb");
    if (!file) return 0;
    fwrite(data + 1, 1, size - 1, file);
    fclose(file);
    switch (data[0] % 6) {
        case 0: {
            DICOMReader reader;
            DICOMFileInfo info(s_path);
            if (reader.GetDICOMFileInfo(s_path, info) && info.GetDataSize() < (64u << 20)) {
                std::vector<unsigned char> pixels;
                info.GetData(pixels);
            }
            break;
        }
        case 1: ReadFirstPlane(OpenTIFF(s_path).ValueOr({})); break;
        case 2: ReadFirstPlane(OpenPNGs({s_path}).ValueOr({})); break;
        case 3: ReadFirstPlane(OpenJPEGs({s_path}).ValueOr({})); break;
        default: ReadFirstPlane(OpenDICOMs({s_path}).ValueOr({})); break;
    }
    return 0;
}
