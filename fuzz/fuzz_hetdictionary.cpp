// Reads arbitrary bytes as the two HET dictionary files (a 16-bit header length, the header,
// the entries); a pair that is accepted bonds a residue of every record from its own names.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "meshes/molecules/pdbparser.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    if (size < 2) return 0;
    const size_t headerSize = std::min<size_t>(size - 2, size_t(data[0]) | (size_t(data[1]) << 8));
    const char* bytes = reinterpret_cast<const char*>(data) + 2;
    std::string error;
    auto dictionary = HETDictionary::FromBytes(std::string(bytes, headerSize),
                                               std::string(bytes + headerSize, size - 2 - headerSize), error);
    if (!dictionary) return 0;
    PDBParser parser(dictionary);
    for (size_t i = 0; i < dictionary->RecordCount() && i < 64; ++i) {
        const HETRecord record = dictionary->RecordAt(i);
        Residue residue;
        std::memcpy(residue.name, record.code, 3);
        // Atoms named like the first entries, with and without a leading blank.
        const char* entry = dictionary->EntriesAt(record.offset);
        for (int32_t e = 0; e < record.count && e < 8; ++e) {
            Atom atom;
            std::memcpy(atom.name, entry, 4);
            atom.serial = e + 1;
            residue.atoms.push_back(atom);
            atom.name[0] = ' ';
            std::memcpy(atom.name + 1, entry, 3);
            residue.atoms.push_back(atom);
            entry += 5 + 4 * uint8_t(entry[4]);
        }
        parser.AddResidueBonds(residue);
    }
    return 0;
}
