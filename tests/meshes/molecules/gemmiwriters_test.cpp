// The PDB and mmCIF readers on files that gemmi writes: the atoms read are the atoms the
// script put in, of the first model only, whatever the line lengths and optional items.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "meshes/molecules/mmcifreader.h"
#include "meshes/molecules/moleculefixtures.h"
#include "meshes/molecules/pdbparser.h"
#include "support/testsupport.h"

namespace {

// Two models of a peptide, a haem iron and a water, each atom in its own subchain's order.
// The PDB file is written once as gemmi pads it and once with its trailing blanks trimmed,
// as editors and most other writers leave them. gemmi's mmCIF has label_comp_id but no
// auth_comp_id.
constexpr const char* k_script = R"(
import sys, gemmi
out = sys.argv[1]
atoms = [('A', 'ALA', 1, 'N', 'N'), ('A', 'ALA', 1, 'CA', 'C'), ('A', 'ALA', 1, 'C', 'C'), ('A', 'ALA', 1, 'O', 'O'),
         ('A', 'GLY', 2, 'N', 'N'), ('A', 'GLY', 2, 'CA', 'C'), ('B', 'HEM', 101, 'FE', 'Fe'), ('C', 'HOH', 201, 'O', 'O')]
st = gemmi.Structure()
st.name = 'TEST'
expected = []
for model in (1, 2):
    m = gemmi.Model(str(model))
    ch = gemmi.Chain('A')
    for i, (sub, res, seq, name, el) in enumerate(atoms):
        if not len(ch) or ch[len(ch) - 1].name != res:
            r = gemmi.Residue()
            r.name, r.seqid, r.subchain = res, gemmi.SeqId(seq, ' '), sub
            r.het_flag = 'A' if sub == 'A' else 'H'
            ch.add_residue(r)
        a = gemmi.Atom()
        a.name, a.element, a.serial = name, gemmi.Element(el), i + 1
        a.pos = gemmi.Position(1.25 * i + model, -2.5 + 0.125 * i, 10.0 - i)
        ch[len(ch) - 1].add_atom(a)
        if model == 1:
            expected.append('%d %s %s %s %d %r %r %r' % (i + 1, name, res, sub, seq, a.pos.x, a.pos.y, a.pos.z))
    m.add_chain(ch)
    st.add_model(m)
st.setup_entities()
st.write_pdb(out + '/gemmi.pdb')
with open(out + '/gemmi.pdb') as f, open(out + '/trimmed.pdb', 'w') as t:
    t.writelines(line.rstrip() + '\n' for line in f)
st.make_mmcif_document().write_file(out + '/gemmi.cif')
open(out + '/expected.txt', 'w').write('\n'.join(expected) + '\n')
)";

// One row of the script's expected.txt, with the fields in the order of its format string: serial,
// atom name, residue, subchain, sequence number, then x, y and z. The script prints the
// coordinates with %r, so nothing is rounded before they are narrowed to float here.
struct Expected {
    int64_t serial;
    std::string name, residue, subchain;
    int64_t sequence;
    float x, y, z;
};

// Extraction splits at white space and the loop ends at the first row that cannot be read in full,
// normally the end of the file. A file that cannot be opened gives an empty vector, which the
// caller's check for 8 atoms turns into a failure.
std::vector<Expected> ReadExpected(const std::filesystem::path& path) {
    std::vector<Expected> atoms;
    std::ifstream in(path);
    Expected e;
    while (in >> e.serial >> e.name >> e.residue >> e.subchain >> e.sequence >> e.x >> e.y >> e.z) atoms.push_back(e);
    return atoms;
}

// The fields are fixed in width and need no terminating zero, so the width decides how much is
// read. " CA " of width 4 loses its front blank to give "CA ", then its tail to give "CA". For an
// all-blank field the first erase already removes everything, and npos + 1 wraps to 0, so the
// second is harmless and the result is empty.
std::string Trimmed(const char* field, size_t width) {
    std::string text(field, width);
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

TEST(MoleculeReaders, ReadWhatGemmiWrites) {
    if (std::system("/usr/bin/python3 -c 'import gemmi' >/dev/null 2>&1") != 0) GTEST_SKIP() << "gemmi is not installed";
    QvTest::ScratchDir dir;
    QvTest::WriteFileBytes(dir / "write.py", k_script);
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + (dir / "write.py").string() + "' '" + dir.Path().string() + "'").c_str()), 0);
    const std::vector<Expected> expected = ReadExpected(dir / "expected.txt");
    // The script lists eight atoms and records them only while it builds model 1, though it writes
    // both models. Eight is therefore the right count for each of the three files.
    ASSERT_EQ(expected.size(), 8u);
    const struct Case {
        const char* file;
        bool chainsBySubchain;  // mmCIF chains follow label_asym_id, PDB ones the chain letter
    } cases[] = {{"gemmi.pdb", false}, {"trimmed.pdb", false}, {"gemmi.cif", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (dir / c.file).string();
        // Made anew in each pass, so the count of one request below belongs to this file alone.
        QvTest::DialogScript dialogs;
        // Both readers live until the end of the pass, so the plain pointer that Parse returns is
        // not used after its reader is gone.
        PDBParser pdb(MoleculeFixtures::TestDictionary());
        MMCIFReader cif(MoleculeFixtures::TestDictionary());
        const Molecule* molecule = c.chainsBySubchain ? cif.Parse(path) : pdb.Parse(path);
        ASSERT_NE(molecule, nullptr) << (dialogs.Requests().empty() ? "" : dialogs.Requests()[0].text);
        EXPECT_EQ(dialogs.Requests().size(), 1u);
        if (!dialogs.Requests().empty()) {
            EXPECT_NE(dialogs.Requests()[0].text.find("holds 2 models; only the first model was read."), std::string::npos)
                << dialogs.Requests()[0].text;
        }
        // Flattening the chains in stored order lines both layouts up with the script's list. In
        // the mmCIF case chain A gives indices 0 to 5, B the iron at 6 and C the water at 7; in
        // the PDB cases one chain holds all eight.
        std::vector<const ::Atom*> atoms;
        for (const Chain& chain : molecule->chains)
            for (const ::Atom& atom : chain.atoms) atoms.push_back(&atom);
        // A wrong count ends only this pass, so the other files are still tested. Going on would
        // let the loop below index past the end of the shorter list.
        if (atoms.size() != expected.size()) {
            ADD_FAILURE() << atoms.size() << " atoms read, " << expected.size() << " written in the first model";
            continue;
        }
        EXPECT_EQ(molecule->chains.size(), c.chainsBySubchain ? 3u : 1u);
        for (size_t i = 0; i < atoms.size(); ++i) {
            SCOPED_TRACE(expected[i].name + " of " + expected[i].residue);
            const ::Atom& atom = *atoms[i];
            EXPECT_EQ(atom.serial, expected[i].serial);
            EXPECT_EQ(Trimmed(atom.name, 4), expected[i].name);
            EXPECT_EQ(Trimmed(atom.residueName, 3), expected[i].residue);
            EXPECT_EQ(atom.residueSequence, expected[i].sequence);
            EXPECT_EQ(Trimmed(atom.chainId, 2), c.chainsBySubchain ? expected[i].subchain : "A");
            // PDB coordinates have three decimals, so 5e-4 is half of the last place. The models
            // differ by 1 in x: the iron (i = 6) is at 1.25 * 6 + 1 = 8.5 in model 1 and at 9.5 in
            // model 2, so an atom taken from the wrong model fails here.
            EXPECT_NEAR(atom.x, expected[i].x, 5e-4);
            EXPECT_NEAR(atom.y, expected[i].y, 5e-4);
            EXPECT_NEAR(atom.z, expected[i].z, 5e-4);
        }
        // Index 6 is the haem iron and index 0 the alanine's nitrogen. Their different red values
        // show that the element was worked out from each atom's own symbol.
        EXPECT_EQ(atoms[6]->element.red, 224);  // gemmi writes the iron's symbol FE
        EXPECT_EQ(atoms[0]->element.red, 135);
    }
}

}  // namespace
