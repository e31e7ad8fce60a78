/*
 * Stores a molecule as nested records and reads it back: the molecule holds chains, chains hold
 * residues, and these hold atoms and bonds. Each Write has a Read that takes the same fields in
 * the same order, so the two must change together, along with the byte minimums below. Lists go
 * through WriteList and ReadList, which handle a count in front of the elements. The first failure
 * ends the chain of && calls and travels up as false to LoadMoleculeCache, which then empties the
 * molecule and shows a notification.
 */
#include "meshes/molecules/moleculefile.h"

#include <cstring>
#include <filesystem>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzfilesystem/kzserialisation.h"

namespace KZ {
namespace {

// ReadVersion accepts this value alone and all record kinds share it, so a new number turns down
// every cache file written before.
constexpr uint32_t k_version = 1;
// The fewest bytes each stored record takes: the bound on counts read from the file.
constexpr uint64_t k_atomBytes = 63;
// A bond holds both atoms in full behind its version word: 4 + 2 * 63 = 130 bytes.
constexpr uint64_t k_bondBytes = 4 + 2 * k_atomBytes;
// Version, three name characters, sequence and the counts of two lists that may be empty: 23
// bytes. A minimum above the smallest real record would reject good files.
constexpr uint64_t k_residueBytes = 4 + 3 + 8 + 4 + 4;
constexpr uint64_t k_chainBytes = 4 + 2 + 4 + 4;

bool WriteChars(const FileHandle& file, const char* text, size_t count) {
    const bool ok = file.Write(text, count);
    QVASSERT(ok, "IO Error");
    return ok;
}

bool ReadChars(const FileHandle& file, char* text, size_t count) {
    const bool ok = file.Read(text, count);
    QVASSERT(ok, "IO Error");
    return ok;
}

bool ReadVersion(const FileHandle& file) {
    uint32_t version = 0;
    if (!Read(file, version)) return false;
    QVASSERT(version == k_version, "IO Error: version %u where 1 was written", version);
    return version == k_version;
}

// Declared ahead of the templates: overloads in this unnamed namespace must be visible where
// WriteList and ReadList are defined, or their unqualified calls would not find them.
bool Write(const FileHandle& file, const Bond& bond);
bool Read(const FileHandle& file, Bond& bond);
bool Write(const FileHandle& file, const Residue& residue);
bool Read(const FileHandle& file, Residue& residue);

template <typename T>
bool WriteList(const FileHandle& file, const std::vector<T>& list) {
    if (!Detail::WriteCount(file, list.size())) return false;
    for (const T& element : list)
        if (!Write(file, element)) return false;
    return true;
}

template <typename T>
bool ReadList(const FileHandle& file, std::vector<T>& list, uint64_t minBytes) {
    int32_t count = 0;
    if (!Detail::ReadCount(file, count, minBytes)) return false;
    // Resizing waits for the count check: with 260 bytes left and a minimum of 130, at most two
    // bonds can be asked for.
    list.resize(size_t(count));
    for (T& element : list)
        if (!Read(file, element)) return false;
    return true;
}

bool Write(const FileHandle& file, const Bond& bond) {
    return Write(file, k_version) && Write(file, bond.first) && Write(file, bond.second);
}

bool Read(const FileHandle& file, Bond& bond) {
    return ReadVersion(file) && Read(file, bond.first) && Read(file, bond.second);
}

bool Write(const FileHandle& file, const Residue& residue) {
    return Write(file, k_version) && WriteChars(file, residue.name, 3) &&
           Write(file, uint64_t(residue.sequence)) && WriteList(file, residue.bonds) &&
           WriteList(file, residue.atoms);
}

bool Read(const FileHandle& file, Residue& residue) {
    uint64_t sequence = 0;
    if (!ReadVersion(file) || !ReadChars(file, residue.name, 3) || !Read(file, sequence)) return false;
    // The fourth character is not stored, so it is set to a blank here.
    residue.name[3] = ' ';
    // Negative numbers survive the round trip: -5 is written as 2^64 - 5 and this cast gives -5
    // again.
    residue.sequence = int64_t(sequence);
    return ReadList(file, residue.bonds, k_bondBytes) && ReadList(file, residue.atoms, k_atomBytes);
}

}  // namespace

bool Write(const FileHandle& file, const Atom& atom) {
    // The symbol is packed with its first character in the low byte: 0x4546 is written as 0x46,
    // 0x45, which is "FE".
    const char symbol[2] = {char(atom.element.symbol & 0xff), char((atom.element.symbol >> 8) & 0xff)};
    // The second version word belongs to the element, which is stored inside the atom between the
    // chain id and the end of the record.
    return Write(file, k_version) && WriteChars(file, atom.name, 4) && WriteChars(file, atom.residueName, 3) &&
           Write(file, uint64_t(atom.serial)) && Write(file, uint64_t(atom.residueSequence)) &&
           Write(file, atom.x) && Write(file, atom.y) && Write(file, atom.z) && WriteChars(file, atom.chainId, 2) &&
           Write(file, k_version) && WriteChars(file, symbol, 2) && Write(file, uint32_t(atom.element.red)) &&
           Write(file, uint32_t(atom.element.green)) && Write(file, uint32_t(atom.element.blue)) &&
           Write(file, atom.element.radius);
}

bool Read(const FileHandle& file, Atom& atom) {
    atom = Atom();
    uint64_t serial = 0, sequence = 0;
    char symbol[2] = {' ', ' '};
    uint32_t red = 0, green = 0, blue = 0;
    const bool ok = ReadVersion(file) && ReadChars(file, atom.name, 4) && ReadChars(file, atom.residueName, 3) &&
                    Read(file, serial) && Read(file, sequence) && Read(file, atom.x) && Read(file, atom.y) &&
                    Read(file, atom.z) && ReadChars(file, atom.chainId, 2) && ReadVersion(file) &&
                    ReadChars(file, symbol, 2) && Read(file, red) && Read(file, green) && Read(file, blue) &&
                    Read(file, atom.element.radius);
    // These assignments run after a failed read too; fields that were not reached keep their
    // starting values, and the false result marks the atom as unusable.
    atom.residueName[3] = ' ';
    atom.serial = int64_t(serial);
    atom.residueSequence = int64_t(sequence);
    // The casts to uint8_t keep a character above 0x7f from being sign-extended into the other
    // bytes.
    atom.element.symbol = int32_t(uint8_t(symbol[0])) | (int32_t(uint8_t(symbol[1])) << 8);
    atom.element.red = int32_t(red);
    atom.element.green = int32_t(green);
    atom.element.blue = int32_t(blue);
    return ok;
}

bool Write(const FileHandle& file, const std::vector<Atom>& atoms) { return WriteList(file, atoms); }
bool Read(const FileHandle& file, std::vector<Atom>& atoms) { return ReadList(file, atoms, k_atomBytes); }
bool Write(const FileHandle& file, const std::vector<Bond>& bonds) { return WriteList(file, bonds); }
bool Read(const FileHandle& file, std::vector<Bond>& bonds) { return ReadList(file, bonds, k_bondBytes); }

// Atoms are written in the chain's own list and again inside its residues, since the two lists are
// separate copies.
bool Write(const FileHandle& file, const Chain& chain) {
    return Write(file, k_version) && WriteChars(file, chain.id, 2) && WriteList(file, chain.atoms) &&
           WriteList(file, chain.residues);
}

bool Read(const FileHandle& file, Chain& chain) {
    return ReadVersion(file) && ReadChars(file, chain.id, 2) && ReadList(file, chain.atoms, k_atomBytes) &&
           ReadList(file, chain.residues, k_residueBytes);
}

bool Write(const FileHandle& file, const Molecule& molecule) {
    return Write(file, k_version) && Write(file, molecule.name) && WriteList(file, molecule.chains) &&
           WriteList(file, molecule.bonds);
}

bool Read(const FileHandle& file, Molecule& molecule) {
    molecule = Molecule();
    if (!ReadVersion(file) || !Read(file, molecule.name) || !ReadList(file, molecule.chains, k_chainBytes) ||
        !ReadList(file, molecule.bonds, k_bondBytes))
        return false;
    // Only this overload insists on the end of the file; the others read records that more data
    // may follow.
    const bool whole = file.Remaining() == 0;
    QVASSERT(whole, "IO Error: %llu bytes after the molecule", static_cast<unsigned long long>(file.Remaining()));
    return whole;
}

}  // namespace KZ

bool LoadMoleculeCache(const std::string& absolutePath, Molecule& molecule) {
    const KZ::FileHandle disk = KZ::FileSystem::OpenFile(absolutePath, KZ::IFile::FILE_READ, KZ::Location::WorkingDir);
    if (!disk.Valid()) {
        NotificationMessage("The molecule cache \"%s\" can not be opened.", absolutePath.c_str());
        return false;
    }
    // One read of the whole file; the records are then taken from memory.
    const std::string bytes = disk.ReadAll();
    // The handle is given a pointer into bytes, which is declared first and so is destroyed after
    // it.
    const KZ::FileHandle file(new KZ::MemoryFileNoCopy(bytes.data(), bytes.size()), absolutePath);
    // A short read is caught by the size before any record is parsed.
    if (bytes.size() != disk.GetSize() || !KZ::Read(file, molecule)) {
        molecule = Molecule();
        NotificationMessage("The molecule cache \"%s\" is damaged.", absolutePath.c_str());
        return false;
    }
    return true;
}
