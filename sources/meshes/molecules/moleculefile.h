#pragma once
// The molecule cache file (".bin"): little-endian, no padding, a version word (1) in front
// of the molecule, of each chain, residue, bond, atom and element. Reading checks every
// count against the bytes left before anything is allocated and stops at the first damage.
#include <string>
#include <vector>

#include "meshes/molecules/molecule.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"

namespace KZ {

bool Write(const FileHandle& file, const Atom& atom);
bool Write(const FileHandle& file, const std::vector<Atom>& atoms);
bool Write(const FileHandle& file, const std::vector<Bond>& bonds);
bool Write(const FileHandle& file, const Chain& chain);
bool Write(const FileHandle& file, const Molecule& molecule);

// False when the file is damaged: a version other than 1, a count the rest of the file
// cannot hold, a short read, or bytes after the molecule. The molecule is then partial.
bool Read(const FileHandle& file, Atom& atom);
bool Read(const FileHandle& file, std::vector<Atom>& atoms);
bool Read(const FileHandle& file, std::vector<Bond>& bonds);
bool Read(const FileHandle& file, Chain& chain);
bool Read(const FileHandle& file, Molecule& molecule);

}  // namespace KZ

// Reads a cache file whole; false, with a notification naming it, when it is missing or
// damaged.
bool LoadMoleculeCache(const std::string& absolutePath, Molecule& molecule);
