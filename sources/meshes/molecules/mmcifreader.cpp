#include "meshes/molecules/mmcifreader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <stdexcept>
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
    m_firstModel.reset();
    m_otherModels.clear();
    if (IsCancelled()) return nullptr;
    try {
        parse();
    } catch (const std::exception& error) {
        NotificationMessage("Error parsing \"%s\".\n%s.", name.c_str(), error.what());
        return nullptr;
    }
    if (IsCancelled()) return nullptr;
    if (!m_otherModels.empty())
        NotificationMessage("\"%s\" holds %zu models; only the first model was read.", name.c_str(),
                            m_otherModels.size() + 1);
    return m_molecule.get();
}

void MMCIFReader::UpdateProgress() {
    const uint64_t position = GetPosition();
    if (position < m_fileSize) SetParsePercentage(position, m_fileSize);
}

int MMCIFReader::ColumnOf(const char* category, const char* preferred, const char* fallback) const {
    const int column = GetColumn(preferred);
    if (column >= 0) return column;
    const int other = GetColumn(fallback);
    if (other >= 0) return other;
    throw std::runtime_error("Missing column \"" + std::string(preferred) + "\" (and \"" + fallback + "\") in category \"" +
                             category + "\" on line " + std::to_string(LineNumber()));
}

void MMCIFReader::ReadStructConn() {
    PartnerPair pair;
    // Atoms are named by the items atom_site reads them with: the author's residue number
    // and the label's chain and atom name, else the other item of each.
    auto column = [this](const char* preferred, const char* fallback) {
        return ColumnOf("struct_conn", preferred, fallback);
    };
    const ParseValues values{
        {column("ptnr1_label_atom_id", "ptnr1_auth_atom_id"),
         [&](const char* s, const char* e) { CopyText(pair.first.name, s, e); }},
        {column("ptnr1_auth_seq_id", "ptnr1_label_seq_id"),
         [&](const char* s, const char* e) { pair.first.residueSequence = Cif::ParseInt(s, e); }},
        {column("ptnr1_label_asym_id", "ptnr1_auth_asym_id"),
         [&](const char* s, const char* e) { CopyText(pair.first.chainId, s, e); }},
        {column("ptnr2_label_atom_id", "ptnr2_auth_atom_id"),
         [&](const char* s, const char* e) { CopyText(pair.second.name, s, e); }},
        {column("ptnr2_auth_seq_id", "ptnr2_label_seq_id"),
         [&](const char* s, const char* e) { pair.second.residueSequence = Cif::ParseInt(s, e); }},
        {column("ptnr2_label_asym_id", "ptnr2_auth_asym_id"),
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
    // Writers that keep one of the author and label items (gemmi writes no auth_comp_id)
    // are read with the other.
    auto column = [this](const char* preferred, const char* fallback) {
        return ColumnOf("atom_site", preferred, fallback);
    };
    // The models of an NMR file are alternatives of one molecule: the first is read.
    int64_t model = 0;
    bool modelRead = false;
    const ParseValues values{
        {GetColumn("pdbx_PDB_model_num"),
         [&](const char* s, const char* e) {
             model = Cif::ParseInt(s, e);
             modelRead = true;
         }},
        {GetColumn("id", true), [&](const char* s, const char* e) { atom.serial = Cif::ParseInt(s, e); }},
        {GetColumn("type_symbol", true),
         [&](const char* s, const char* e) {
             // A one-letter symbol is that letter and a blank, wherever the value ends.
             const char symbol[2] = {s < e ? s[0] : ' ', e - s >= 2 ? s[1] : ' '};
             LookupElement(atom, symbol);
         }},
        {column("label_atom_id", "auth_atom_id"), [&](const char* s, const char* e) { CopyText(atom.name, s, e); }},
        {column("auth_comp_id", "label_comp_id"),
         [&](const char* s, const char* e) { CopyText(atom.residueName, s, e); }},
        {column("auth_seq_id", "label_seq_id"),
         [&](const char* s, const char* e) { atom.residueSequence = Cif::ParseInt(s, e); }},
        {column("label_asym_id", "auth_asym_id"), [&](const char* s, const char* e) { CopyText(atom.chainId, s, e); }},
        {GetColumn("Cartn_x", true), [&](const char* s, const char* e) { atom.x = ToFloat(s, e); }},
        {GetColumn("Cartn_y", true), [&](const char* s, const char* e) { atom.y = ToFloat(s, e); }},
        {GetColumn("Cartn_z", true), [&](const char* s, const char* e) { atom.z = ToFloat(s, e); }},
    };
    while (!IsCancelled() && ParseRow(values)) {
        if (modelRead) {
            if (!m_firstModel) m_firstModel = model;
            if (model != *m_firstModel) m_otherModels.insert(model);
            modelRead = false;
        }
        if (!m_firstModel || model == *m_firstModel) PlaceAtom(atom, true);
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
