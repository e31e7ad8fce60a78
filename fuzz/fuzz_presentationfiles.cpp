// Presentation files as they may arrive damaged or made by hand. A record that reads whole
// writes back to exactly the bytes it was read from (no field is lost or invented), and the
// narrations' thumbnails read without a crash.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "voxels/raster.h"
#include "fuzzsupport.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "presentationfile/presentationfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    const KZ::FileHandle file(new KZ::MemoryFileNoCopy(data, size), "presentation");
    PresentationFile record;
    if (!ReadPresentationFileRecord(file, record)) return 0;
    const uint64_t used = file.Tell();
    const KZ::FileHandle out(new KZ::MemoryFileAppenable(), "copy");
    if (!WritePresentationFileRecord(out, record)) std::abort();
    if (out.GetSize() != used || (used > 0 && std::memcmp(out.GetPointerConst(), data, used) != 0)) std::abort();
    for (const PresentationFile::Narration& narration : record.narrations) narration.GetRaster();
    return 0;
}
