// Opens arbitrary bytes as a DICOM header, a TIFF file, a PNG stack or a JPEG stack (the
// first byte chooses) and reads the first plane.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/voxels/dicomreader.h"
#include "foundation/voxels/jpegreader.h"
#include "foundation/voxels/pngreader.h"
#include "foundation/voxels/tiffreader.h"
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
    FILE* file = fopen(s_path.c_str(), "wb");
    if (!file) return 0;
    fwrite(data + 1, 1, size - 1, file);
    fclose(file);
    switch (data[0] % 4) {
        case 0: {
            DICOMReader reader;
            DICOMFileInfo info(s_path);
            if (reader.GetDICOMFileInfo(s_path, info) && info.GetDataSize() < (64u << 20)) {
                std::vector<unsigned char> pixels;
                info.GetData(pixels);
            }
            break;
        }
        case 1: ReadFirstPlane(OpenTIFF(s_path)); break;
        case 2: ReadFirstPlane(OpenPNGs({s_path})); break;
        default: ReadFirstPlane(OpenJPEGs({s_path})); break;
    }
    return 0;
}
