#pragma once
// Small molecule files and a three-residue HET dictionary, written by the tests themselves.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "meshes/molecules/hetdictionary.h"

namespace MoleculeFixtures {

// One ATOM or HETATM line of exactly 80 characters in the archive's columns; the text
// fields are placed as given (serial 5, name 4, residue 3, sequence 4, element 2).
inline std::string AtomLine(const std::string& record, const std::string& serial, const std::string& name,
                            char altLoc, const std::string& residue, char chain, const std::string& sequence,
                            float x, float y, float z, const std::string& element) {
    char line[128];
    std::snprintf(line, sizeof(line), "%-6.6s%5.5s %-4.4s%c%-3.3s %c%4.4s    %8.3f%8.3f%8.3f%6.2f%6.2f          %2.2s  ",
                  record.c_str(), serial.c_str(), name.c_str(), altLoc, residue.c_str(), chain, sequence.c_str(), x,
                  y, z, 1.0, 20.0, element.c_str());
    return line;
}

inline std::string AtomRow(int serial, const std::string& name, const std::string& residue, char chain, int sequence,
                        const std::string& element, const std::string& record = "ATOM") {
    char serialText[8], sequenceText[8];
    std::snprintf(serialText, sizeof(serialText), "%5d", serial);
    std::snprintf(sequenceText, sizeof(sequenceText), "%4d", sequence);
    return AtomLine(record, serialText, name, ' ', residue, chain, sequenceText, float(serial), 2.0f, -3.5f, element);
}

struct DictionaryAtom {
    std::string name;
    std::vector<std::string> partners;
};
struct DictionaryResidue {
    std::string code;
    std::vector<DictionaryAtom> atoms;
};

inline std::string Padded(const std::string& text, size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

inline void AppendLE32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(char((value >> (8 * i)) & 0xff));
}

// Header and entry bytes of a dictionary; the residues must come sorted by code.
inline std::pair<std::string, std::string> DictionaryBytes(const std::vector<DictionaryResidue>& residues) {
    std::string header, body;
    for (const DictionaryResidue& residue : residues) {
        header += Padded(residue.code, 3) + " ";
        AppendLE32(header, uint32_t(body.size()));
        AppendLE32(header, uint32_t(residue.atoms.size()));
        for (const DictionaryAtom& atom : residue.atoms) {
            body += Padded(atom.name, 4);
            body.push_back(char(atom.partners.size()));
            for (const std::string& partner : atom.partners) body += Padded(partner, 4);
        }
    }
    return {header, body};
}

// ALA with its backbone and CB; "DA" with one bond; "LIG" listing C1-C2 in both directions
// and naming an atom (C9) that the fixtures never have.
inline std::vector<DictionaryResidue> ThreeResidues() {
    return {
        {"ALA", {{"N", {"CA"}}, {"CA", {"C", "CB"}}, {"C", {"O"}}}},
        {"DA", {{"P", {"OP1"}}}},
        {"LIG", {{"C1", {"C2", "C9"}}, {"C2", {"C1", "O1"}}, {"C9", {"C1"}}}},
    };
}

inline std::shared_ptr<const HETDictionary> TestDictionary() {
    auto [header, body] = DictionaryBytes(ThreeResidues());
    std::string error;
    return HETDictionary::FromBytes(header, body, error);
}

}  // namespace MoleculeFixtures
