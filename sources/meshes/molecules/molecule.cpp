#include "meshes/molecules/molecule.h"

Atom Molecule::FindAtomBySerial(int64_t serial) const {
    if (serial == 0) return Atom();
    for (const Chain& chain : chains)
        for (const Atom& atom : chain.atoms)
            if (atom.serial == serial) return atom;
    return Atom();
}

size_t Molecule::AtomCount() const {
    size_t count = 0;
    for (const Chain& chain : chains) count += chain.atoms.size();
    return count;
}

size_t Molecule::ResidueCount() const {
    size_t count = 0;
    for (const Chain& chain : chains) count += chain.residues.size();
    return count;
}
