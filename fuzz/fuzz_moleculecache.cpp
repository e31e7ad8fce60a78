// Reads arbitrary bytes as a molecule cache file; what reads writes back byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "meshes/molecules/moleculefile.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    KZ::FileHandle file(new KZ::MemoryFileNoCopy(data, size), {});
    Molecule molecule;
    if (!KZ::Read(file, molecule)) return 0;
    KZ::FileHandle out(new KZ::MemoryFileAppenable(), {});
    if (!KZ::Write(out, molecule) || out.GetSize() != size || std::memcmp(out.GetPointerConst(), data, size) != 0)
        std::abort();
    return 0;
}
