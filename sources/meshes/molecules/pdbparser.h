#pragma once
// The reader of fixed-column PDB files: ATOM and HETATM lines become atoms, CONECT lines
// molecule bonds; every other record (headers, TER, ENDMDL) is skipped. Of a file of several
// MODEL blocks only the first model is read, and a notification says so. Atom lines shorter
// than 80 columns (writers trim trailing blanks) read as padded with blanks; blank element
// columns take the symbol from the atom name's columns.
#include <cstdint>
#include <cstdio>
#include <string>

#include "meshes/molecules/moleculeparser.h"

class PDBParser : public MoleculeParser {
public:
    explicit PDBParser(std::shared_ptr<const HETDictionary> dictionary = nullptr);

    Molecule* Parse(const std::string& path) override;
    // The same over an open stream of `size` bytes; `name` appears in the messages.
    Molecule* ParseStream(FILE* stream, uint64_t size, const std::string& name);

    // A right-justified decimal without sign: the digits from the last character back to
    // the first blank; an empty or blank field is 0. False for any other character.
    static bool ParseInt(const char* field, size_t width, int64_t& value);
    // Leading blanks, then the longest decimal number; false without one or out of range.
    static bool ParseFloat(const char* field, size_t width, float& value);

private:
    enum class LineResult { Next, Failed };
    LineResult ReadAtom(const char* line, size_t length, const std::string& name, int lineNumber);
    void ReadConect(const char* line, size_t length);
};
