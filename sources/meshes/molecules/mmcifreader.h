#pragma once
// The reader of PDBx/mmCIF files: atom_site rows become atoms (chains follow
// label_asym_id, residues auth_seq_id and auth_comp_id; a file without one of these items
// is read with its label or author counterpart), struct_conn rows molecule bonds between
// the atoms they name. Of several models (pdbx_PDB_model_num) the first is read, and a
// notification says so. struct_conn pairs are joined at the end of atom_site, so
// only a struct_conn category before atom_site (as the archive writes them) gives bonds.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "meshes/molecules/moleculeparser.h"
#include "platform/ciffile.h"

class MMCIFReader : public MoleculeParser, private Cif::CifFile {
public:
    explicit MMCIFReader(std::shared_ptr<const HETDictionary> dictionary = nullptr);
    ~MMCIFReader() override;

    Molecule* Parse(const std::string& path) override;
    // The same over text in memory; `name` appears in the messages.
    Molecule* ParseText(const char* text, size_t size, const std::string& name);

private:
    struct PartnerPair {
        Atom first;
        Atom second;
    };

    Molecule* Run(const std::string& name, const std::function<void()>& parse);
    void ReadAtomSite();
    void ReadStructConn();
    void ResolvePartners();
    void UpdateProgress();
    // The column of `preferred`, else of `fallback`; throws when the category has neither.
    int ColumnOf(const char* category, const char* preferred, const char* fallback) const;

    uint64_t m_fileSize = 0;
    std::vector<PartnerPair> m_partners;
    std::optional<int64_t> m_firstModel;
    std::set<int64_t> m_otherModels;
};
