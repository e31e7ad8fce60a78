/*
 * Builds a molecule from atoms handed over one at a time and derives its bonds. PlaceAtom sorts
 * atoms into chains and residues, and a residue's inner bonds are looked up in the dictionary when
 * a later atom or FinishPlacement closes it. Bonds given by serial number take another path,
 * through AtomBySerial and AddUniqueBond. BeginMolecule must come before all of these, as they
 * work on m_molecule and the state it resets.
 */
#include "meshes/molecules/moleculeparser.h"

#include <algorithm>
#include <cstring>

#include "kzframework/kzassert.h"

namespace {

// Dictionary name `entry` against an atom name: the atom's characters 2-4 when it begins
// with a blank, else all four; comparisons stop at a NUL as C strings do.
bool NameMatches(const char* entry, const char (&atomName)[4]) {
    // Dictionary name "CA  " matches both " CA " and "CA  ". Three characters are compared here
    // because atomName has no fourth one after the blank, nor a terminator.
    if (atomName[0] == ' ' && std::strncmp(entry, atomName + 1, 3) == 0) return true;
    return std::strncmp(entry, atomName, 4) == 0;
}

// The first match wins. The pointer leads into residue.atoms and lasts only until that list
// changes.
const Atom* FindAtomNamed(const Residue& residue, const char* entryName) {
    for (const Atom& atom : residue.atoms)
        if (NameMatches(entryName, atom.name)) return &atom;
    return nullptr;
}

}  // namespace

MoleculeParser::MoleculeParser(std::shared_ptr<const HETDictionary> dictionary)
    : m_dictionary(dictionary ? std::move(dictionary) : HETDictionary::Shipped()) {}

MoleculeParser::~MoleculeParser() = default;

void MoleculeParser::LookupElement(Atom& atom, const char* symbol) const {
    atom.element = m_elements.Lookup(symbol);
}

bool MoleculeParser::FindHETEntry(const char* residueCode, HETRecord& record) {
    // Three characters fill the low 24 bits, so different codes never share a key: "ALA" becomes
    // 0x414C41.
    const uint32_t key = uint32_t(uint8_t(residueCode[0])) | (uint32_t(uint8_t(residueCode[1])) << 8) |
                         (uint32_t(uint8_t(residueCode[2])) << 16);
    const auto cached = m_hetCache.find(key);
    if (cached != m_hetCache.end()) {
        record = cached->second;
        return true;
    }
    // Failures are not cached, so an unknown code is searched again for each residue that carries
    // it.
    if (!m_dictionary->Find(residueCode, record, &m_cancelled)) return false;
    m_hetCache.emplace(key, record);
    return true;
}

void MoleculeParser::AddResidueBonds(Residue& residue) {
    HETRecord record;
    if (!FindHETEntry(residue.name, record)) {
        if (!IsCancelled())
            Print(LogInfo, "Residue information for \"%.3s\" not found in HET Dictionary\n", residue.name);
        return;
    }
    // An entry is a four-character atom name, a partner count in one byte, then four characters
    // per partner; with three partners it takes 17 bytes.
    const char* entry = m_dictionary->EntriesAt(record.offset);
    for (int32_t i = 0; i < record.count && !IsCancelled(); ++i) {
        const int partners = uint8_t(entry[4]);
        const Atom* atom = FindAtomNamed(residue, entry);
        if (atom) {
            for (int p = 0; p < partners; ++p) {
                const Atom* partner = FindAtomNamed(residue, entry + 5 + 4 * p);
                // The bond gets copies of both atoms. Nothing is checked for duplicates here: a
                // pair listed under both of its atoms yields two bonds.
                if (partner) residue.bonds.push_back(Bond{*atom, *partner});
            }
        }
        entry += 5 + 4 * partners;
    }
}

// Frees the previous molecule, so pointers to it become invalid. The serial index must go with it,
// as its places refer to the old chains; the dictionary cache and the cancel flag stay.
void MoleculeParser::BeginMolecule() {
    m_molecule = std::make_unique<Molecule>();
    m_currentChain = -1;
    m_serialIndex.clear();
    m_indexedAtoms.clear();
    m_bondSerials.clear();
}

void MoleculeParser::PlaceAtom(const Atom& atom, bool bothChainCharacters) {
    auto sameChain = [&](const Chain& chain) {
        return chain.id[0] == atom.chainId[0] && (!bothChainCharacters || chain.id[1] == atom.chainId[1]);
    };
    std::vector<Chain>& chains = m_molecule->chains;
    if (m_currentChain < 0 || !sameChain(chains[size_t(m_currentChain)])) {
        int64_t found = -1;
        // An id seen earlier continues its old chain instead of opening a second one.
        for (size_t i = 0; i < chains.size(); ++i)
            if (sameChain(chains[i])) {
                found = int64_t(i);
                break;
            }
        if (found >= 0) {
            m_currentChain = found;
        } else {
            if (m_currentChain >= 0 && !chains[size_t(m_currentChain)].residues.empty())
                AddResidueBonds(chains[size_t(m_currentChain)].residues.back());
            Chain chain;
            chain.id[0] = atom.chainId[0];
            chain.id[1] = bothChainCharacters ? atom.chainId[1] : ' ';
            chains.push_back(std::move(chain));
            m_currentChain = int64_t(chains.size() - 1);
        }
    }
    Chain& chain = chains[size_t(m_currentChain)];
    // Only the chain's last residue is compared, so the sequence numbers 5, 6, 5 make three
    // residues.
    if (chain.residues.empty() || chain.residues.back().sequence != atom.residueSequence) {
        // This has to come before the push_back, after which back() is the new residue.
        if (!chain.residues.empty()) AddResidueBonds(chain.residues.back());
        Residue residue;
        std::memcpy(residue.name, atom.residueName, 3);
        residue.sequence = atom.residueSequence;
        chain.residues.push_back(std::move(residue));
    }
    chain.residues.back().atoms.push_back(atom);
    chain.atoms.push_back(atom);
}

// No further atom arrives to close the last residue, so it is bonded here; without any placed atom
// there is no current chain.
void MoleculeParser::FinishPlacement() {
    if (IsCancelled() || m_currentChain < 0) return;
    Chain& chain = m_molecule->chains[size_t(m_currentChain)];
    if (!chain.residues.empty()) AddResidueBonds(chain.residues.back());
}

void MoleculeParser::SetParsePercentage(uint64_t position, uint64_t size) {
    if (size == 0) return;
    // Adding half the size rounds to the nearest percent: 2 of 3 bytes gives (200 + 1) / 3 = 67.
    const uint64_t percent = (position * 100 + size / 2) / size;
    m_parsePercentage.store(int32_t(percent > 100 ? 100 : percent), std::memory_order_relaxed);
}

// Serial 0 stands for no atom. The returned pointer leads into a chain's atom list, so placing
// another atom can invalidate it.
const Atom* MoleculeParser::AtomBySerial(int64_t serial) {
    if (serial == 0) return nullptr;
    // The atoms placed since the last look-up join the index; the first in chain order wins,
    // so an earlier chain takes over a serial seen first in a later one.
    const std::vector<Chain>& chains = m_molecule->chains;
    // New chains start at 0, while known ones keep their progress.
    m_indexedAtoms.resize(chains.size(), 0);
    for (size_t c = 0; c < chains.size(); ++c) {
        for (size_t i = m_indexedAtoms[c]; i < chains[c].atoms.size(); ++i) {
            const int64_t key = chains[c].atoms[i].serial;
            if (key == 0) continue;
            const AtomPlace place{uint32_t(c), uint32_t(i)};
            const auto [it, inserted] = m_serialIndex.emplace(key, place);
            if (!inserted && it->second.chain > place.chain) it->second = place;
        }
        m_indexedAtoms[c] = chains[c].atoms.size();
    }
    const auto found = m_serialIndex.find(serial);
    if (found == m_serialIndex.end()) return nullptr;
    return &m_molecule->chains[found->second.chain].atoms[found->second.index];
}

void MoleculeParser::AddUniqueBond(const Atom& first, const Atom& second) {
    // Ordering the serials makes direction irrelevant: 12-7 and 7-12 both become {7, 12}.
    const auto key = std::minmax(first.serial, second.serial);
    if (m_bondSerials.insert({key.first, key.second}).second)
        m_molecule->bonds.push_back(Bond{first, second});
}
