// Reads arbitrary bytes as a PVR file: the header check and the surface layout, which
// decide everything the upload later allocates and reads.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzzsupport.h"
#include "rendering/kztexture/kzpvrreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    KZ::FileHandle file(std::make_shared<KZ::MemoryFile>(data, size), "fuzz.pvr");
    KZ::PVRLayout layout;
    std::string error;
    if (!KZ::PVRReader::ReadLayout(file, layout, error)) return 0;
    // Every surface the upload would hand to OpenGL lies inside the file, in order.
    uint64_t end = KZ::PVRHeader::k_size + static_cast<uint64_t>(layout.header.metadataSize);
    volatile uint8_t sum = 0;
    for (const auto& surface : layout.surfaces) {
        if (surface.offset != end || surface.offset + surface.size > size || surface.size == 0) abort();
        sum = sum + data[surface.offset] + data[surface.offset + surface.size - 1];
        end += surface.size;
    }
    if (layout.surfaces.empty()) abort();
    return 0;
}
