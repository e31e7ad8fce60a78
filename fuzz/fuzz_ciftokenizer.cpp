// Reads arbitrary bytes as an mmCIF file: the CIF reader's tokens and loops, then the
// atom_site and struct_conn rows.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "meshes/molecules/mmcifreader.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    // A copy of exactly the input's size, so that a read past its end is caught.
    std::vector<char> text(data, data + size);
    MMCIFReader reader;
    reader.ParseText(text.data(), text.size(), "fuzz.cif");
    return 0;
}
