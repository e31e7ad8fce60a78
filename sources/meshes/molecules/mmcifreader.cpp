#include "meshes/molecules/mmcifreader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <unordered_map>

#include "kzframework/kzassert.h"

namespace {

// Copies at most `width` characters over a blank field, without a terminator.
template <size_t N>
void CopyText(char (&field)[N], const char* start, const char* end, size_t width = N) {
    std::memcpy(field, start, std::min(size_t(end - start), width));
}

float ToFloat(const char* start, const char* end) {
    const double value = Cif::ParseDouble(start, end);
    return float(value);
}

// The same chain, residue number and atom name: where a struct_conn partner is looked up.
struct PartnerKey {
    char chain[2];
    int64_t sequence;
    char name[4];
    bool operator==(const PartnerKey& other) const {
        return std::memcmp(chain, other.chain, 2) == 0 && sequence == other.sequence &&
               std::memcmp(name, other.name, 4) == 0;
    }
};

struct PartnerKeyHash {
    size_t operator()(const PartnerKey& key) const {
        uint64_t text = 0;
        std::memcpy(&text, key.chain, 2);
        uint32_t name = 0;
        std::memcpy(&name, key.name, 4);
        return std::hash<uint64_t>()((text << 32 | name) ^ uint64_t(key.sequence) * 0x9E3779B97F4A7C15ull);
    }
};

PartnerKey KeyOf(const Atom& atom) {
    PartnerKey key{};
    std::memcpy(key.chain, atom.chainId, 2);
    key.sequence = atom.residueSequence;
    std::memcpy(key.name, atom.name, 4);
    return key;
}

}  // namespace

MMCIFReader::MMCIFReader(std::shared_ptr<const HETDictionary> dictionary) : MoleculeParser(std::move(dictionary)) {
    SetPDBxStyling(true);
    RegisterCategory("atom_site", [this] { ReadAtomSite(); });
    RegisterCategory("struct_conn", [this] { ReadStructConn(); });
}

MMCIFReader::~MMCIFReader() = default;

Molecule* MMCIFReader::Parse(const std::string& path) {
    return Run(path, [this, &path] {
        // The size is taken for the progress only; reading checks the file again.
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(path, error);
        m_fileSize = error ? 0 : uint64_t(size);
        ParseFile(path);
    });
}

Molecule* MMCIFReader::ParseText(const char* text, size_t size, const std::string& name) {
    return Run(name, [this, text, size] {
        m_fileSize = size;
        Cif::CifFile::Parse(text, size);
    });
}

Molecule* MMCIFReader::Run(const std::string& name, const std::function<void()>& parse) {
    BeginMolecule();
    // Pairs of an earlier parse name atoms of another file.
    m_partners.clear();
    if (IsCancelled()) return nullptr;
    try {
        parse();
    } catch (const std::exception& error) {
        NotificationMessage("Error parsing \"%s\".\n%s.", name.c_str(), error.what());
        return nullptr;
    }
    return IsCancelled() ? nullptr : m_molecule.get();
}

void MMCIFReader::UpdateProgress() {
    const uint64_t position = GetPosition();
    if (position < m_fileSize) SetParsePercentage(position, m_fileSize);
}

void MMCIFReader::ReadStructConn() {
    PartnerPair pair;
    const ParseValues values{
        {GetColumn("ptnr1_label_atom_id", true), [&](const char* s, const char* e) { CopyText(pair.first.name, s, e); }},
        {GetColumn("ptnr1_auth_seq_id", true),
         [&](const char* s, const char* e) { pair.first.residueSequence = Cif::ParseInt(s, e); }},
        {GetColumn("ptnr1_label_asym_id", true),
         [&](const char* s, const char* e) { CopyText(pair.first.chainId, s, e); }},
        {GetColumn("ptnr2_label_atom_id", true),
         [&](const char* s, const char* e) { CopyText(pair.second.name, s, e); }},
        {GetColumn("ptnr2_auth_seq_id", true),
         [&](const char* s, const char* e) { pair.second.residueSequence = Cif::ParseInt(s, e); }},
        {GetColumn("ptnr2_label_asym_id", true),
         [&](const char* s, const char* e) { CopyText(pair.second.chainId, s, e); }},
    };
    while (!IsCancelled() && ParseRow(values)) {
        m_partners.push_back(pair);
        UpdateProgress();
        pair = PartnerPair();
    }
    if (IsCancelled()) Stop();
}

void MMCIFReader::ReadAtomSite() {
    Atom atom;
    const ParseValues values{
        {GetColumn("id", true), [&](const char* s, const char* e) { atom.serial = Cif::ParseInt(s, e); }},
        {GetColumn("type_symbol", true),
         [&](const char* s, const char* e) {
             // A one-letter symbol is that letter and a blank, wherever the value ends.
             const char symbol[2] = {s < e ? s[0] : ' ', e - s >= 2 ? s[1] : ' '};
             LookupElement(atom, symbol);
         }},
        {GetColumn("label_atom_id", true), [&](const char* s, const char* e) { CopyText(atom.name, s, e); }},
        {GetColumn("auth_comp_id", true), [&](const char* s, const char* e) { CopyText(atom.residueName, s, e); }},
        {GetColumn("auth_seq_id", true),
         [&](const char* s, const char* e) { atom.residueSequence = Cif::ParseInt(s, e); }},
        {GetColumn("label_asym_id", true), [&](const char* s, const char* e) { CopyText(atom.chainId, s, e); }},
        {GetColumn("Cartn_x", true), [&](const char* s, const char* e) { atom.x = ToFloat(s, e); }},
        {GetColumn("Cartn_y", true), [&](const char* s, const char* e) { atom.y = ToFloat(s, e); }},
        {GetColumn("Cartn_z", true), [&](const char* s, const char* e) { atom.z = ToFloat(s, e); }},
    };
    while (!IsCancelled() && ParseRow(values)) {
        PlaceAtom(atom, true);
        atom = Atom();
        UpdateProgress();
    }
    if (IsCancelled()) {
        Stop();
        return;
    }
    ResolvePartners();
    FinishPlacement();
}

void MMCIFReader::ResolvePartners() {
    if (m_partners.empty()) return;
    // The first atom of each chain, residue number and name, in chain order: one pass over
    // the atoms instead of one per partner.
    std::unordered_map<PartnerKey, const Atom*, PartnerKeyHash> firstAtoms;
    for (const Chain& chain : m_molecule->chains)
        for (const Atom& atom : chain.atoms) firstAtoms.emplace(KeyOf(atom), &atom);
    auto find = [&firstAtoms](const Atom& partner) -> const Atom* {
        const auto found = firstAtoms.find(KeyOf(partner));
        return found == firstAtoms.end() ? nullptr : found->second;
    };
    for (const PartnerPair& pair : m_partners) {
        if (IsCancelled()) return;
        const Atom* first = find(pair.first);
        const Atom* second = find(pair.second);
        if (first && second && first->serial != 0 && second->serial != 0)
            m_molecule->bonds.push_back(Bond{*first, *second});
    }
}
