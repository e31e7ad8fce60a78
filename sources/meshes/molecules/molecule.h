#pragma once
// A molecular structure as read from a PDB or mmCIF file: atoms grouped into residues and
// chains, bonds as pairs of atom copies, and each atom's element colour and radius.
// Character fields are fixed-width and blank-padded, never NUL-terminated.
#include <cstdint>
#include <string>
#include <vector>

struct ElementInfo {
    // Two symbol characters in the two low-order bytes (first lowest); a one-letter symbol
    // has a blank second character.
    int32_t symbol = 0;
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
    float radius = 0.0f;

    bool operator==(const ElementInfo&) const = default;
};

// A blank atom: blank names, zero numbers and coordinates, a zero element.
struct Atom {
    char name[4] = {' ', ' ', ' ', ' '};
    // Only the first three characters make residues, reach the HET dictionary and the cache.
    char residueName[4] = {' ', ' ', ' ', ' '};
    int64_t serial = 0;  // 0: no atom
    int64_t residueSequence = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    char chainId[2] = {' ', ' '};
    ElementInfo element;

    bool operator==(const Atom&) const = default;
};

struct Bond {
    Atom first;
    Atom second;

    bool operator==(const Bond&) const = default;
};

struct Residue {
    char name[4] = {' ', ' ', ' ', ' '};  // three significant characters and a spare blank
    int64_t sequence = 0;
    std::vector<Bond> bonds;  // from the HET dictionary
    std::vector<Atom> atoms;

    bool operator==(const Residue&) const = default;
};

struct Chain {
    char id[2] = {' ', ' '};
    std::vector<Atom> atoms;  // every atom of the chain in file order
    std::vector<Residue> residues;

    bool operator==(const Chain&) const = default;
};

struct Molecule {
    std::string name;  // stored in the cache file; the readers leave it empty
    std::vector<Chain> chains;
    std::vector<Bond> bonds;  // PDB CONECT records, mmCIF struct_conn rows

    // Run-time state of the molecule display, never stored.
    Atom focusAtom;
    Residue focusResidue;
    bool pinned = false;
    bool hovered = false;
    std::string infoText;

    // A copy of the first atom with this serial, chains in order and each chain's atoms in
    // order; a blank atom for serial 0 or no match.
    Atom FindAtomBySerial(int64_t serial) const;
    size_t AtomCount() const;
    size_t ResidueCount() const;
};
