// The PDB and mmCIF readers on small files: the column and row rules, the placement of atoms
// into chains and residues, the bonds, and the refusal of damaged files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "meshes/molecules/elementtable.h"
#include "meshes/molecules/mmcifreader.h"
#include "meshes/molecules/pdbparser.h"
#include "meshes/molecules/moleculefixtures.h"
#include "support/testsupport.h"

namespace {

using namespace MoleculeFixtures;

// Text fields are taken by width, with no terminator expected, so the blanks that pad them take
// part in the comparison: chain "A" in a two-character field must come back as "A ". The width
// must not exceed the size of the field.
std::string Text(const char* field, size_t width) { return std::string(field, width); }

// What one read left behind: the reader's return value, null when it refused the file or was
// cancelled, and the texts of the dialogs it raised on the way.
struct ReadResult {
    Molecule* molecule = nullptr;
    std::vector<std::string> notifications;
};

// Works for both readers, since all it needs is a Parse that takes a path. The dialog script has
// to exist before Parse runs, so that a dialog raised inside is recorded, and its texts are copied
// into the result because the script ends with this function.
template <typename Parser>
ReadResult ReadFile(Parser& parser, const QvTest::ScratchDir& dir, const std::string& name, const std::string& text) {
    QvTest::WriteFileBytes(dir / name, text);
    QvTest::DialogScript dialogs;
    ReadResult result;
    result.molecule = parser.Parse((dir / name).string());
    for (const auto& request : dialogs.Requests()) result.notifications.push_back(request.text);
    return result;
}

// The line end follows the last line too, so the text can be joined directly to further records.
// Passing "\r\n" turns the same rows into a file with Windows line ends.
std::string Lines(const std::vector<std::string>& lines, const char* end = "\n") {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

// First residue of the first chain; it does not check that there are no others. The at() calls
// throw on an empty molecule, so a read that placed no atoms fails the test instead of reading out
// of bounds. The reference is valid only as long as the molecule.
const Residue& OnlyResidue(const Molecule& molecule) { return molecule.chains.at(0).residues.at(0); }

// ---- PDB ------------------------------------------------------------------------------

struct PDBCase {
    const char* what;
    std::string text;
    const char* failure;  // part of the notification, or null when the file reads
    // Called only for a file that reads, so the cases with a failure text leave it null.
    std::function<void(const Molecule&)> check;
    const char* notice = nullptr;  // part of the notification a file that reads gives
};

TEST(PDBParser, FilesReadAsTheColumnsSay) {
    // Serials 1 to 4 in a single residue; the CONECT cases below add their lines to this text and
    // name its atoms by those serials.
    const std::string ala = Lines({AtomRow(1, " N  ", "ALA", 'A', 1, "N"), AtomRow(2, " CA ", "ALA", 'A', 1, "C"),
                                   AtomRow(3, " C  ", "ALA", 'A', 1, "C"), AtomRow(4, " O  ", "ALA", 'A', 1, "O")});
    // The column cut off is a blank after the element, which sits in columns 77 and 78, so the
    // nitrogen symbol is still in the line.
    std::string line79 = AtomRow(1, " N  ", "ALA", 'A', 1, "N").substr(0, 79);
    const std::vector<PDBCase> cases = {
        {"an 80-character line", Lines({AtomRow(7, " CA ", "ALA", 'A', 12, "C")}), nullptr,
         [](const Molecule& m) {
             // AtomRow writes the serial as x and -3.5 as z, so serial 7 must give x = 7. A red of
             // 35 is carbon's, as in the table of the element test below.
             const ::Atom& atom = OnlyResidue(m).atoms.at(0);
             EXPECT_EQ(atom.serial, 7);
             EXPECT_EQ(Text(atom.name, 4), " CA ");
             EXPECT_EQ(atom.residueSequence, 12);
             EXPECT_EQ(Text(atom.chainId, 2), "A ");
             EXPECT_FLOAT_EQ(atom.x, 7.0f);
             EXPECT_FLOAT_EQ(atom.z, -3.5f);
             EXPECT_EQ(atom.element.red, 35);
         }},
        // Writers trim trailing blanks: a short line reads as padded with them.
        {"a 79-character line", line79 + "\n", nullptr,
         [](const Molecule& m) {
             const ::Atom& atom = OnlyResidue(m).atoms.at(0);
             EXPECT_FLOAT_EQ(atom.x, 1.0f);
             EXPECT_EQ(atom.element.red, 135);  // nitrogen
         }},
        {"a line trimmed after the coordinates takes the element from the name",
         Lines({AtomRow(1, " N  ", "ALA", 'A', 1, "N").substr(0, 54), AtomRow(2, "FE  ", "HEM", 'A', 2, "FE").substr(0, 66) + "\r"}),
         nullptr,
         [](const Molecule& m) {
             // The z field ends at column 54 and the element starts at 77, so neither line has a
             // symbol left: " N  " and "FE  " are the only source. The second line also keeps a
             // carriage return, which must not be taken for part of a field.
             ASSERT_EQ(m.AtomCount(), 2u);
             EXPECT_FLOAT_EQ(m.chains[0].atoms[0].z, -3.5f);
             EXPECT_EQ(m.chains[0].atoms[0].element.red, 135);
             EXPECT_EQ(m.chains[0].atoms[1].element.red, 224);  // iron
         }},
        {"a short HETATM line after a header", "HEADER    TEST\n" + AtomRow(1, " O  ", "HOH", 'W', 1, "O", "HETATM").substr(0, 50) + "\n",
         "HETATM record has invalid line length on line 2: it ends before the z coordinate", nullptr},
        {"Windows line ends on 79 characters", line79 + "\r\n", nullptr,
         [](const Molecule& m) { EXPECT_EQ(m.AtomCount(), 1u); }},
        {"Windows line ends on 80 characters", Lines({AtomRow(1, " N  ", "ALA", 'A', 1, "N")}, "\r\n"), nullptr,
         [](const Molecule& m) { EXPECT_EQ(m.AtomCount(), 1u); }},
        {"a hybrid-36 serial", AtomLine("ATOM", "A0000", " N  ", ' ', "ALA", 'A', "   1", 0, 0, 0, "N") + "\n",
         "ATOM record is malformed on line 1", nullptr},
        {"a negative residue number", AtomLine("ATOM", "    1", " N  ", ' ', "ALA", 'A', "  -1", 0, 0, 0, "N") + "\n",
         "ATOM record is malformed on line 1", nullptr},
        {"a coordinate without a number", [] {
             // Offset 38 is where y starts, after 30 characters of labels and 8 of x. The
             // replacement is 8 characters as well, so z and the element keep their columns and
             // the bad number is the only reason to refuse the line.
             std::string line = AtomRow(1, " N  ", "ALA", 'A', 1, "N");
             line.replace(38, 8, "   abc  ");
             return line + "\n";
         }(),
         "ATOM record is malformed on line 1", nullptr},
        {"an empty file", "", "File size is 0.", nullptr},
        {"residue names shifted left", Lines({AtomRow(1, " P  ", " DA", 'A', 1, "P"), AtomRow(2, " P  ", "  A", 'A', 2, "P")}),
         nullptr,
         [](const Molecule& m) {
             // The name stands at the right of its three columns in the file and must come out at
             // the left, padded to four characters. Both the residue and its atoms carry this
             // form, and the dictionary's codes are also left-aligned, "DA" among them.
             EXPECT_EQ(Text(m.chains[0].residues[0].name, 4), "DA  ");
             EXPECT_EQ(Text(m.chains[0].atoms[0].residueName, 4), "DA  ");
             EXPECT_EQ(Text(m.chains[0].residues[1].name, 4), "A   ");
         }},
        {"alternate locations share the residue",
         Lines({AtomLine("ATOM", "    1", " CA ", 'A', "ALA", 'A', "   5", 1, 1, 1, "C"),
                AtomLine("ATOM", "    2", " CA ", 'B', "ALA", 'A', "   5", 2, 2, 2, "C")}),
         nullptr,
         [](const Molecule& m) {
             // The two rows differ only in serial, location letter and position. With the same
             // residue name, chain and sequence 5 they may not open a second residue, and neither
             // atom is dropped in favour of the other.
             ASSERT_EQ(m.chains.at(0).residues.size(), 1u);
             EXPECT_EQ(OnlyResidue(m).atoms.size(), 2u);
         }},
        {"of several models the first is read, and said so",
         "MODEL        1\n" + Lines({AtomRow(1, " N  ", "ALA", 'A', 1, "N"), AtomRow(2, " N  ", "GLY", 'A', 2, "N")}) +
             "ENDMDL\nMODEL        2\n" +
             Lines({AtomRow(1, " N  ", "ALA", 'A', 1, "N"), AtomRow(2, " N  ", "GLY", 'A', 2, "N")}) + "ENDMDL\nEND\n",
         nullptr,
         [](const Molecule& m) {
             // The second model repeats the same two rows, so reading it as well would show up as
             // more than two atoms in chain A. The notice does not refuse the file: the molecule
             // is returned along with it.
             ASSERT_EQ(m.chains.size(), 1u);
             EXPECT_EQ(m.chains[0].atoms.size(), 2u);
             EXPECT_EQ(m.chains[0].residues.size(), 2u);
         },
         "holds 2 models; only the first model was read."},
        {"CONECT both ways gives one bond; blank and zero partners none",
         ala + "CONECT    1    2    0\nCONECT    2    1     \nCONECT    3    4\r\nCONECT    4    3    9\n", nullptr,
         [](const Molecule& m) {
             // The lines name the pairs 1-2, 2-1, 3-4 and 4-3, and each bond keeps the direction
             // in which it was first named. The 0 and the blank field add nothing, and neither
             // does 9, a serial that no atom has.
             ASSERT_EQ(m.bonds.size(), 2u);
             EXPECT_EQ(m.bonds[0].first.serial, 1);
             EXPECT_EQ(m.bonds[0].second.serial, 2);
             EXPECT_EQ(m.bonds[1].first.serial, 3);
             EXPECT_EQ(m.bonds[1].second.serial, 4);
         }},
        {"a CONECT line under 31 characters and one with a signed serial", ala + "CONECT    1    3\nCONECT   -2    4\nCONECT\n",
         nullptr, [](const Molecule& m) { ASSERT_EQ(m.bonds.size(), 1u); }},
        {"a CONECT line before its atoms", "CONECT    1    2\n" + ala, nullptr,
         [](const Molecule& m) { EXPECT_TRUE(m.bonds.empty()); }},
    };
    for (const PDBCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder and parser for each case keep the outcome of one file from reaching the
        // next.
        QvTest::ScratchDir dir;
        PDBParser parser(TestDictionary());
        const ReadResult result = ReadFile(parser, dir, "case.pdb", c.text);
        // A refusal is a null molecule together with a single dialog, which must hold both the
        // reason and the full path in quotes. A second dialog for the same file fails the case.
        if (c.failure) {
            EXPECT_EQ(result.molecule, nullptr);
            ASSERT_EQ(result.notifications.size(), 1u);
            EXPECT_NE(result.notifications[0].find(c.failure), std::string::npos) << result.notifications[0];
            EXPECT_NE(result.notifications[0].find("Error parsing \"" + (dir / "case.pdb").string() + "\""),
                      std::string::npos);
        } else {
            // Has to stop the test on failure, because the check below dereferences the pointer.
            ASSERT_NE(result.molecule, nullptr);
            if (c.notice) {
                ASSERT_EQ(result.notifications.size(), 1u);
                EXPECT_NE(result.notifications[0].find(c.notice), std::string::npos) << result.notifications[0];
            } else {
                // A file that reads without a notice must also read silently; an unexpected
                // warning fails the case even if the atoms are right.
                EXPECT_TRUE(result.notifications.empty());
            }
            c.check(*result.molecule);
        }
    }
}

TEST(PDBParser, ElementsFollowTheSymbolColumns) {
    // Colour for symbols the table does not hold. The lookup is case-sensitive, so "FE" gives
    // iron's colour while "Fe" falls back to this one, as does a blank symbol on an atom named X.
    const ElementInfo& fallback = ElementTable::DefaultElement();
    struct Case {
        const char* symbol;
        int red, green, blue;
    } cases[] = {{"C", 35, 35, 35}, {"FE", 224, 102, 51}, {"Fe", fallback.red, fallback.green, fallback.blue},
                 {"", fallback.red, fallback.green, fallback.blue}, {"ZN", 125, 128, 176}, {"V", 166, 166, 171}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        QvTest::ScratchDir dir;
        PDBParser parser(TestDictionary());
        // The atom is named X whatever the symbol, so the colours expected for C, FE, ZN and V can
        // only come from the element columns. One-letter symbols are written right-aligned there,
        // " C" for carbon.
        const ReadResult result = ReadFile(parser, dir, "e.pdb", Lines({AtomRow(1, " X  ", "UNK", 'A', 1, c.symbol)}));
        ASSERT_NE(result.molecule, nullptr);
        const ElementInfo& element = OnlyResidue(*result.molecule).atoms.at(0).element;
        EXPECT_EQ(element.red, c.red);
        EXPECT_EQ(element.green, c.green);
        EXPECT_EQ(element.blue, c.blue);
    }
}

TEST(PDBParser, ResiduesGetTheirDictionaryBondsAsTheirChainMovesOn) {
    QvTest::ScratchDir dir;
    PDBParser parser(TestDictionary());
    // Chain A, chain B, then chain A again with a new residue: A's first residue is bonded
    // when B starts and again when A's next residue starts.
    const std::string text = Lines({
        AtomRow(1, " N  ", "ALA", 'A', 1, "N"), AtomRow(2, " CA ", "ALA", 'A', 1, "C"), AtomRow(3, " C  ", "ALA", 'A', 1, "C"),
        AtomRow(4, " CB ", "ALA", 'A', 1, "C"), AtomRow(5, " O  ", "ALA", 'A', 1, "O"),
        AtomRow(6, " C1 ", "LIG", 'B', 1, "C", "HETATM"), AtomRow(7, " C2 ", "LIG", 'B', 1, "C", "HETATM"),
        AtomRow(8, " O1 ", "LIG", 'B', 1, "O", "HETATM"),
        AtomRow(9, " N  ", "ALA", 'A', 2, "N"), AtomRow(10, " CA ", "ALA", 'A', 2, "C"),
    });
    // Started before the first read and kept through the second, so the check at the end of the
    // test covers both files.
    QvTest::LogRecorder log;
    const ReadResult result = ReadFile(parser, dir, "chains.pdb", text);
    ASSERT_NE(result.molecule, nullptr);
    const Molecule& m = *result.molecule;
    ASSERT_EQ(m.chains.size(), 2u);
    // Five atoms of residue 1 and two of residue 2: coming back to chain A after chain B adds to
    // the existing chain instead of opening a third.
    EXPECT_EQ(m.chains[0].atoms.size(), 7u);
    ASSERT_EQ(m.chains[0].residues.size(), 2u);
    // ALA: N-CA, CA-C, CA-CB, C-O, twice; the last residue at the end of the file once.
    EXPECT_EQ(m.chains[0].residues[0].bonds.size(), 8u);
    // This residue holds just N and CA. The dictionary also lists C and CB as partners of CA, but
    // a bond needs both of its atoms to be present, which leaves N-CA.
    EXPECT_EQ(m.chains[0].residues[1].bonds.size(), 1u);
    // Chain B was left for an existing chain: its last residue waits for a later residue.
    EXPECT_TRUE(m.chains[1].residues.at(0).bonds.empty());

    // At the end of a file the last residue is bonded: C1-C2 listed both ways gives both,
    // C2-O1 one, and the absent C9 nothing.
    const ReadResult last = ReadFile(parser, dir, "ligand.pdb",
                                     Lines({AtomRow(6, " C1 ", "LIG", 'B', 1, "C", "HETATM"),
                                            AtomRow(7, " C2 ", "LIG", 'B', 1, "C", "HETATM"),
                                            AtomRow(8, " O1 ", "LIG", 'B', 1, "O", "HETATM")}));
    ASSERT_NE(last.molecule, nullptr);
    const Residue& ligand = OnlyResidue(*last.molecule);
    ASSERT_EQ(ligand.bonds.size(), 3u);
    // Bonds come in the dictionary's order: the partners of C1 first, then those of C2. That gives
    // 6-7, 7-6 and 7-8, so unlike CONECT bonds a pair listed from both ends is kept twice.
    EXPECT_EQ(ligand.bonds[0].first.serial, 6);
    EXPECT_EQ(ligand.bonds[0].second.serial, 7);
    EXPECT_EQ(ligand.bonds[1].first.serial, 7);
    EXPECT_EQ(ligand.bonds[1].second.serial, 6);
    EXPECT_EQ(ligand.bonds[2].second.serial, 8);
    // All residue codes used here are in the dictionary. An atom it lists but the file lacks, such
    // as C9, must not be reported as a missing residue.
    EXPECT_FALSE(log.Contains("not found in HET Dictionary"));
}

TEST(PDBParser, AResidueMissingFromTheDictionaryIsLoggedAndKeepsNoBonds) {
    QvTest::ScratchDir dir;
    PDBParser parser(TestDictionary());
    QvTest::LogRecorder log;
    // XYZ is not among the three residues of the test dictionary. That costs the residue its bonds
    // but not its atoms, and the file still reads.
    const ReadResult result = ReadFile(parser, dir, "m.pdb", Lines({AtomRow(1, " C1 ", "XYZ", 'A', 1, "C")}));
    ASSERT_NE(result.molecule, nullptr);
    EXPECT_TRUE(OnlyResidue(*result.molecule).bonds.empty());
    EXPECT_TRUE(log.Contains("Residue information for \"XYZ\" not found in HET Dictionary"));
}

TEST(PDBParser, ACancelledParserReturnsNothing) {
    QvTest::ScratchDir dir;
    PDBParser parser(TestDictionary());
    // Cancelled before the read starts, so Parse must not clear the request on entry. The row
    // itself is well formed, which leaves the cancellation as the reason for the null result.
    parser.Cancel();
    EXPECT_EQ(ReadFile(parser, dir, "c.pdb", Lines({AtomRow(1, " N  ", "ALA", 'A', 1, "N")})).molecule, nullptr);
}

// The results fit a scan from the last character leftwards that ends at the first blank: "1 234"
// gives 234, and " 12 " gives 0 because its last column is blank. A blank field counts as 0 and
// succeeds, while a sign or a decimal point fails.
TEST(PDBParser, IntegerFieldsAreRightJustifiedDigits) {
    struct Case {
        const char* field;
        bool ok;
        int64_t value;
    } cases[] = {{"   12", true, 12}, {"     ", true, 0}, {"1 234", true, 234}, {"  -12", false, 0},
                 {"  1.5", false, 0}, {" 12 ", true, 0}, {"99999", true, 99999}};
    for (const Case& c : cases) {
        // Starts at a value that no case expects, so a field that reads as 0 proves that the
        // function stored a result. After a failure the value is left unchecked.
        int64_t value = -1;
        EXPECT_EQ(PDBParser::ParseInt(c.field, std::strlen(c.field), value), c.ok) << c.field;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.field;
        }
    }
}

// ---- mmCIF ----------------------------------------------------------------------------

const char* const k_atomSiteHeader =
    "loop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
    "_atom_site.label_comp_id\n_atom_site.label_asym_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
    "_atom_site.Cartn_z\n_atom_site.auth_seq_id\n_atom_site.auth_comp_id\n_atom_site.auth_asym_id\n";

// Each row gives an atom name, author sequence number and label chain for both partners. The first
// two rows name the same pair of atoms, and the third has "?" where the sequence number belongs.
const char* const k_structConn =
    "loop_\n_struct_conn.id\n_struct_conn.ptnr1_label_atom_id\n_struct_conn.ptnr1_auth_seq_id\n"
    "_struct_conn.ptnr1_label_asym_id\n_struct_conn.ptnr2_label_atom_id\n_struct_conn.ptnr2_auth_seq_id\n"
    "_struct_conn.ptnr2_label_asym_id\n"
    "covale1 C1 501 C CA 1 A\ncovale2 C1 501 C CA 1 A\nmetalc1 FE ? D N 1 A\n";

// The connections come before the atom table, so a reader has to hold on to the partners until the
// atoms they name have been read. The author chain is A in all atom rows, while the label chain
// changes, which tells apart which of the two columns decides. Without the connections the atoms
// stay exactly the same.
std::string CifFile(bool withStructConn = true) {
    std::string text = "data_TEST\n#\n_entry.id TEST\n#\n";
    if (withStructConn) text += k_structConn;
    text += k_atomSiteHeader;
    text +=
        "ATOM 1 N N ALA A 1.000 2.000 3.000 1 ALA A\n"
        "ATOM 2 C CA ALA A 2.5 -1 0.25 1 ALA A\n"
        "ATOM 3 C CB ALA A 3 3 3 1 ALA A\n"
        "ATOM 4 N N GLY A 4 4 4 -2 GLY A\n"
        "HETATM 5 C C1 LIG C 5 5 5 501 LIG A\n"
        "HETATM 6 C C2 LIG C 6 6 6 501 LIG A\n"
        "HETATM 7 O O HOH E 7 7 7 601 HOH A\n"
        "HETATM 8 FE FE HEM D 8 8 8 0 HEM A\n"
        "HETATM 9 Fe FE2 FE2 F 9 9 9 1 ABCDE A\n"
        "#\n";
    return text;
}

TEST(MMCIFReader, ChainsFollowTheLabelAsymIdAndResiduesTheAuthorColumns) {
    QvTest::ScratchDir dir;
    MMCIFReader reader(TestDictionary());
    const ReadResult result = ReadFile(reader, dir, "test.cif", CifFile());
    ASSERT_NE(result.molecule, nullptr);
    const Molecule& m = *result.molecule;
    // Waters and ligands of author chain A get chains of their own.
    ASSERT_EQ(m.chains.size(), 5u);
    // Chains are numbered in the order in which their label first appears: A, C, E, D, F. The haem
    // is therefore in chain 3 and the five-letter component in chain 4.
    EXPECT_EQ(Text(m.chains[0].id, 2), "A ");
    EXPECT_EQ(Text(m.chains[1].id, 2), "C ");
    EXPECT_EQ(m.chains[0].residues.size(), 2u);
    // A negative sequence number is valid here, whereas the PDB parser refuses the line that holds
    // one.
    EXPECT_EQ(m.chains[0].residues[1].sequence, -2);
    const ::Atom& ca = m.chains[0].atoms[1];
    // mmCIF names have no column position, so the name starts at the first character; the same
    // atom from a PDB file reads " CA ".
    EXPECT_EQ(Text(ca.name, 4), "CA  ");
    EXPECT_EQ(Text(ca.residueName, 4), "ALA ");
    EXPECT_FLOAT_EQ(ca.x, 2.5f);
    EXPECT_FLOAT_EQ(ca.y, -1.0f);
    EXPECT_EQ(ca.element.red, 35);
    // ALA's dictionary bonds (N-CA, CA-CB) with mmCIF's unpadded names.
    EXPECT_EQ(m.chains[0].residues[0].bonds.size(), 2u);
    // FE is iron; Fe is not a key of the table.
    EXPECT_EQ(m.chains[3].atoms[0].element.red, 224);
    EXPECT_EQ(m.chains[4].atoms[0].element.green, ElementTable::DefaultElement().green);
    // A five-character component id keeps four characters, three of them significant.
    EXPECT_EQ(Text(m.chains[4].atoms[0].residueName, 4), "ABCD");
    // Only three characters are compared, the part of the name that counts. The code comes from
    // the author column, since the label column of that row says FE2.
    EXPECT_EQ(Text(m.chains[4].residues[0].name, 3), "ABC");
    // The connection listed twice gives two bonds; "?" looks for residue 0 and finds the haem.
    ASSERT_EQ(m.bonds.size(), 3u);
    // C1 of residue 501 in chain C is serial 5, and CA of residue 1 in chain A is serial 2.
    EXPECT_EQ(m.bonds[0].first.serial, 5);
    EXPECT_EQ(m.bonds[0].second.serial, 2);
    EXPECT_EQ(m.bonds[2].first.serial, 8);
    EXPECT_EQ(m.bonds[2].second.serial, 1);
}

TEST(MMCIFReader, AReusedReaderStartsWithoutThePartnersOfItsLastFile) {
    QvTest::ScratchDir dir;
    MMCIFReader reader(TestDictionary());
    // Leaves three connections behind in the reader. The second file has the same atoms, so a
    // partner kept from this one would find its match there and show up as a bond.
    ASSERT_NE(ReadFile(reader, dir, "a.cif", CifFile(true)).molecule, nullptr);
    const ReadResult second = ReadFile(reader, dir, "b.cif", CifFile(false));
    ASSERT_NE(second.molecule, nullptr);
    EXPECT_TRUE(second.molecule->bonds.empty());
}

TEST(MMCIFReader, DamagedFilesAreRefusedWithTheReason) {
    std::string noAuthComp = CifFile(false);
    // Each new name is as long as the old one and the column stays in the loop, so the rows still
    // have the right number of values. Both names have to go, because the message reports the
    // column missing only together with its label counterpart.
    noAuthComp.replace(noAuthComp.find("_atom_site.auth_comp_id"), 23, "_atom_site.xauth_compid");
    noAuthComp.replace(noAuthComp.find("_atom_site.label_comp_id"), 24, "_atom_site.xlabel_compid");
    std::string shortRow = CifFile(false);
    // The search for the closing "#" starts at the last atom row, since the file has earlier ones.
    // Three more values after nine rows of twelve make 111, which does not divide into whole rows.
    shortRow.insert(shortRow.find("#\n", shortRow.find("ABCDE")), "ATOM 10 N\n");
    const struct Case {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"a missing column and its counterpart", noAuthComp, "Missing column \"auth_comp_id\" (and \"label_comp_id\")"},
        {"a short last row", shortRow, "Wrong number of values"},
        {"an open quote", "data_x\n_entry.id 'TEST\n", "Unterminated quoted value on line 2"},
        {"an open text field", "data_x\n_entry.details\n;text\nmore\n", "Unterminated text field"},
        {"a value without a tag", "data_x\nvalue\n", "without a tag"},
        {"a tag before any block", "_entry.id x\n", "before any data_ block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QvTest::ScratchDir dir;
        MMCIFReader reader(TestDictionary());
        const ReadResult result = ReadFile(reader, dir, "bad.cif", c.text);
        EXPECT_EQ(result.molecule, nullptr);
        // One dialog per damaged file, with the cause in it; a reader that reported the same
        // damage twice would fail here.
        ASSERT_EQ(result.notifications.size(), 1u);
        EXPECT_NE(result.notifications[0].find("Error parsing \""), std::string::npos);
        EXPECT_NE(result.notifications[0].find(c.reason), std::string::npos) << result.notifications[0];
    }
    // A path that does not exist is refused in the same way, with a null result and a single
    // dialog. It goes to Parse directly because ReadFile would create the file.
    QvTest::ScratchDir dir;
    MMCIFReader reader(TestDictionary());
    QvTest::DialogScript dialogs;
    EXPECT_EQ(reader.Parse((dir / "missing.cif").string()), nullptr);
    EXPECT_EQ(dialogs.Requests().size(), 1u);
}

TEST(MoleculeReaders, OnlyRegularFilesAreOpened) {
    // A FIFO without a writer, a folder and a device: refused at once, never waited on.
    QvTest::ScratchDir dir;
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that simply
    // opened the path would hang the test rather than fail it. Neither pipe ever gets a writer.
    ASSERT_EQ(mkfifo((dir / "pipe.pdb").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir / "pipe.cif").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.pdb");
    for (const std::string& path : {(dir / "pipe.pdb").string(), (dir / "pipe.cif").string(),
                                   (dir / "folder.pdb").string(), std::string("/dev/zero")}) {
        // Both readers get each path whatever its extension, so the refusal depends on the kind of
        // file and not on its name. The device matters because it never reports an end: reading it
        // to the end would not return.
        SCOPED_TRACE(path);
        QvTest::DialogScript dialogs;
        PDBParser pdb(TestDictionary());
        MMCIFReader cif(TestDictionary());
        EXPECT_EQ(pdb.Parse(path), nullptr);
        EXPECT_EQ(cif.Parse(path), nullptr);
        // One dialog from each of the two readers.
        EXPECT_EQ(dialogs.Requests().size(), 2u);
    }
}

// Null is kept for failure: a well-formed file with no atom table gives a molecule without chains,
// unlike the empty PDB file, which is refused.
TEST(MMCIFReader, FilesWithoutAtomsGiveAnEmptyMolecule) {
    QvTest::ScratchDir dir;
    MMCIFReader reader(TestDictionary());
    const ReadResult result = ReadFile(reader, dir, "empty.cif", "data_x\n_entry.id x\n");
    ASSERT_NE(result.molecule, nullptr);
    EXPECT_TRUE(result.molecule->chains.empty());
}

TEST(MMCIFReader, AOneLetterSymbolAtTheEndOfTheTextIsNotReadPast) {
    // The text ends right after "C": the symbol's second character is a blank, not whatever
    // lies beyond the buffer (AddressSanitizer builds catch a read past it).
    const std::string reordered = "data_x\n"
                                  "loop_\n_atom_site.id\n_atom_site.label_atom_id\n_atom_site.auth_comp_id\n"
                                  "_atom_site.auth_seq_id\n_atom_site.label_asym_id\n_atom_site.Cartn_x\n"
                                  "_atom_site.Cartn_y\n_atom_site.Cartn_z\n_atom_site.type_symbol\n"
                                  "1 CA ALA 1 A 1 2 3 C";
    // Holds the text without the terminating zero that a std::string keeps behind its characters.
    // With that zero in place, a read one past the end would still land in valid memory and go
    // unnoticed.
    std::vector<char> exact(reordered.begin(), reordered.end());
    MMCIFReader reader(TestDictionary());
    const Molecule* m = reader.ParseText(exact.data(), exact.size(), "exact");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->chains.at(0).atoms.at(0).element.red, 35);
}

}  // namespace
