// MetaImage files of arbitrary bytes, as the registration program's results are read back:
// the header is parsed with a small voxel limit and, when it is taken, the voxels after it
// are decoded; nothing may be read or allocated beyond what the bytes and the header allow.
#include <cstddef>
#include <cstdint>
#include <string>

#include "voxels/imageprocessing/registration/metaimage.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    const char* bytes = reinterpret_cast<const char*>(data);
    Registration::MetaImageHeader header;
    std::string why;
    if (!Registration::ParseMetaImageHeader(bytes, size, header, why, 1u << 20)) return 0;
    if (header.dataFile != "LOCAL" || header.dataOffset > size) return 0;
    Registration::Volume volume;
    Registration::DecodeMetaImageVoxels(header, bytes + header.dataOffset, size - header.dataOffset, volume, why);
    return 0;
}
