#pragma once
// What the PDB and mmCIF readers share: the element table, the HET dictionary with its
// per-parser cache, the rule that places each read atom into a chain and a residue,
// progress and cancellation. A parser owns the molecule of its last parse.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "meshes/molecules/elementtable.h"
#include "meshes/molecules/hetdictionary.h"
#include "meshes/molecules/molecule.h"

class MoleculeParser {
public:
    // The shipped dictionary unless one is given.
    explicit MoleculeParser(std::shared_ptr<const HETDictionary> dictionary = nullptr);
    virtual ~MoleculeParser();
    MoleculeParser(const MoleculeParser&) = delete;
    MoleculeParser& operator=(const MoleculeParser&) = delete;

    // The molecule read from `path`, owned by the parser until its next Parse; null on
    // failure (notified) or cancellation.
    virtual Molecule* Parse(const std::string& path) = 0;

    Molecule* GetMolecule() const { return m_molecule.get(); }
    // Copies the element of the two characters at `symbol` into the atom.
    void LookupElement(Atom& atom, const char* symbol) const;
    // The dictionary's record of a three-character residue code.
    bool FindHETEntry(const char* residueCode, HETRecord& record);
    // Appends the residue's inner bonds from the dictionary.
    void AddResidueBonds(Residue& residue);

    // 0-100, readable from any thread while a parse runs.
    int32_t GetParsePercentage() const { return m_parsePercentage.load(std::memory_order_relaxed); }
    // From any thread: the running parse stops at its next check and returns null, and so
    // does every later one.
    void Cancel() { m_cancelled.exchange(true); }
    bool IsCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

protected:
    // A new empty molecule and placement state.
    void BeginMolecule();
    // Places a copy of the atom into its chain and residue. `bothChainCharacters` compares
    // chain ids on two characters (mmCIF) rather than the first (PDB).
    void PlaceAtom(const Atom& atom, bool bothChainCharacters);
    // Bonds the current chain's last residue, unless cancelled.
    void FinishPlacement();
    void SetParsePercentage(uint64_t position, uint64_t size);

    // The first atom of this serial in chain order, from an index kept while placing
    // (Molecule::FindAtomBySerial without its scan).
    const Atom* AtomBySerial(int64_t serial);
    // Appends a molecule bond unless one joins the same two serials already.
    void AddUniqueBond(const Atom& first, const Atom& second);

    std::unique_ptr<Molecule> m_molecule;

private:
    struct AtomPlace {
        uint32_t chain;
        uint32_t index;
    };

    std::shared_ptr<const HETDictionary> m_dictionary;
    std::unordered_map<uint32_t, HETRecord> m_hetCache;
    ElementTable m_elements;
    std::atomic<int32_t> m_parsePercentage{0};
    std::atomic<bool> m_cancelled{false};

    int64_t m_currentChain = -1;
    struct PairHash {
        size_t operator()(const std::pair<int64_t, int64_t>& p) const {
            return std::hash<int64_t>()(p.first) * 0x9E3779B97F4A7C15ull ^ std::hash<int64_t>()(p.second);
        }
    };

    std::unordered_map<int64_t, AtomPlace> m_serialIndex;
    std::vector<size_t> m_indexedAtoms;  // per chain: atoms already in m_serialIndex
    std::unordered_set<std::pair<int64_t, int64_t>, PairHash> m_bondSerials;
};
