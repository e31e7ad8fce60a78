// Reads raster files and raster records from arbitrary bytes, then runs the voxel operations
// that trust a raster's layout on whatever was accepted.
#include <cstddef>
#include <cstdint>

#include "voxels/raster.h"
#include "voxels/rasterfile.h"
#include "kzframework/kzfilesystem/kzserialisation.h"
#include "fuzzsupport.h"

namespace {

void Exercise(const Raster& raster) {
    if (!raster.Valid() || raster.GetDataSize() > (1u << 22)) return;
    raster.DownSample2X(glm::ivec3(1, 0, 1)).Valid();
    raster.DownSample2X(glm::ivec3(0), true).Valid();
    raster.ConvertTo8Bit().Valid();
    raster.ConvertToFloat().Valid();
    raster.ConvertToR16Bit(1).Valid();
    raster.ExtractChannel(2).Valid();
    raster.MirrorY().Valid();
    raster.Crop(glm::ivec3(1), raster.GetSize() / 2).Valid();
    Raster::Combine(raster, raster).Valid();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    {
        KZ::FileHandle file(new KZ::MemoryFileNoCopy(data, size), {});
        Raster raster;
        if (ReadRasterFile(file, raster, "fuzz")) Exercise(raster);
    }
    {
        KZ::FileHandle file(new KZ::MemoryFileNoCopy(data, size), {});
        Raster raster;
        if (KZ::Read(file, raster)) Exercise(raster);
    }
    return 0;
}
