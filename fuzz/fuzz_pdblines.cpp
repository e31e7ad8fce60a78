// Reads arbitrary bytes as a PDB file: line lengths, numbers, CONECT fields, long lines.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "meshes/molecules/pdbparser.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    if (size == 0) return 0;
    FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!stream) return 0;
    PDBParser parser;
    parser.ParseStream(stream, size, "fuzz.pdb");
    std::fclose(stream);
    return 0;
}
