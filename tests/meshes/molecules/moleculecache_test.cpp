// The cache file's round trip and its refusal of damaged files, and the HET dictionary's
// layout checks and name matching.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "meshes/molecules/moleculefile.h"
#include "meshes/molecules/pdbparser.h"
#include "meshes/molecules/moleculefixtures.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

using namespace MoleculeFixtures;

// Writes into a growing memory file and copies the bytes out while the handle is still open. The
// size is passed along because the format is full of zero bytes, at which a plain C string would
// end.
std::string Serialised(const Molecule& molecule) {
    KZ::FileHandle file(new KZ::MemoryFileAppenable(), {});
    EXPECT_TRUE(KZ::Write(file, molecule));
    return std::string(static_cast<const char*>(file.GetPointerConst()), size_t(file.GetSize()));
}

// The memory file reads the caller's bytes in place, so they must stay alive for the whole call;
// the handle is local and does not outlast it.
bool Deserialise(const std::string& bytes, Molecule& molecule) {
    KZ::FileHandle file(new KZ::MemoryFileNoCopy(bytes.data(), bytes.size()), {});
    return KZ::Read(file, molecule);
}

std::vector<std::string> Notifications(const QvTest::DialogScript& dialogs) {
    std::vector<std::string> texts;
    for (const auto& request : dialogs.Requests())
        if (request.kind == Platform::DialogKind::Notification) texts.push_back(request.text);
    return texts;
}

// Gives two chains: A with N and CA of alanine 3, and B with two HETATM atoms of LIG 501. The
// molecule is copied out because the parser ends with this function. If the parse fails, an empty
// molecule is returned after the failed check, which is why the chains are tested before one is
// changed.
Molecule ParsedFixture() {
    QvTest::ScratchDir dir;
    std::string text;
    for (const std::string& line :
         {AtomRow(1, " N  ", "ALA", 'A', 3, "N"), AtomRow(2, " CA ", "ALA", 'A', 3, "C"),
          AtomRow(3, " C1 ", "LIG", 'B', 501, "FE", "HETATM"), AtomRow(4, " C2 ", "LIG", 'B', 501, "C", "HETATM")})
        text += line + "\n";
    // Bonds serial 1 to serial 3, that is, an atom of chain A to one of chain B, so the molecule
    // has a bond that lies in no single residue.
    text += "CONECT    1    3\n";
    QvTest::WriteFileBytes(dir / "f.pdb", text);
    PDBParser parser(TestDictionary());
    const Molecule* parsed = parser.Parse((dir / "f.pdb").string());
    EXPECT_NE(parsed, nullptr);
    Molecule copy = parsed ? *parsed : Molecule();
    copy.name = "FIXTURE";
    // Negative numbers (mmCIF's author numbers) are stored in two's complement.
    if (!copy.chains.empty()) copy.chains[0].residues[0].sequence = -3;
    return copy;
}

TEST(MoleculeCache, EveryStoredFieldReadsBackEqual) {
    Molecule molecule = ParsedFixture();
    // The fourth residue-name character is not stored: it comes back blank.
    molecule.chains[0].atoms[0].residueName[3] = 'X';
    // The order matters: the X is set before the bytes are written and replaced by a blank in the
    // original only afterwards. Had the character been stored, the comparison of the chains would
    // fail.
    const std::string bytes = Serialised(molecule);
    Molecule back;
    ASSERT_TRUE(Deserialise(bytes, back));
    molecule.chains[0].atoms[0].residueName[3] = ' ';
    EXPECT_EQ(back.name, "FIXTURE");
    EXPECT_EQ(back.chains, molecule.chains);
    EXPECT_EQ(back.bonds, molecule.bonds);
    EXPECT_EQ(back.chains[0].residues[0].sequence, -3);
    EXPECT_EQ(back.chains[0].residues[0].bonds.size(), 1u);
    // Writing the copy again must give the same bytes, which also catches a difference that the
    // comparisons above do not look at.
    EXPECT_EQ(Serialised(back), bytes);
}

TEST(MoleculeCache, TheLayoutIsTheDocumentedOne) {
    // Four 32-bit numbers: version 1, then a name length, a chain count and a bond count of 0.
    EXPECT_EQ(QvTest::Hex(Serialised(Molecule())), "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    Molecule one;
    one.chains.emplace_back();
    one.chains[0].atoms.emplace_back();
    // version, name, chain count; chain version, id, atom count; one 63-byte atom; residue
    // count; bond count.
    EXPECT_EQ(Serialised(one).size(), 4u + 4 + 4 + 4 + 2 + 4 + 63 + 4 + 4);
}

TEST(MoleculeCache, DamagedFilesAreRefusedWithoutHugeAllocations) {
    const std::string bytes = Serialised(ParsedFixture());
    // Every truncation, a byte more, a wrong version and counts far beyond the file.
    std::vector<std::string> damaged;
    // Cuts at 0, 7, 14 and so on. As 7 does not divide the field sizes, the cuts fall inside
    // fields as well as between them.
    for (size_t size = 0; size < bytes.size(); size += 7) damaged.push_back(bytes.substr(0, size));
    damaged.push_back(bytes + "x");
    std::string version = bytes;
    version[0] = 2;
    damaged.push_back(version);
    std::string chains = bytes;
    const uint32_t huge = 0x7fffffff;
    // Skips the version (4 bytes), the name length (4) and the seven letters of FIXTURE to reach
    // the chain count at byte 15. A change to the fixture's name has to change this offset too.
    std::memcpy(chains.data() + 4 + 4 + 7, &huge, 4);
    damaged.push_back(chains);
    std::string negative = bytes;
    // Bytes 4 to 7 are the name length; with all bits set it is -1 when read as signed and about
    // 4.29 billion when read as unsigned.
    std::memcpy(negative.data() + 4, "\xff\xff\xff\xff", 4);
    damaged.push_back(negative);
    for (const std::string& file : damaged) {
        SCOPED_TRACE(file.size());
        QvTest::ExpectAssertion reports;
        Molecule molecule;
        EXPECT_FALSE(Deserialise(file, molecule));
    }
}

TEST(MoleculeCache, LoadingADamagedFileNotifiesAndGivesNothing) {
    QvTest::ScratchDir dir;
    // The first atom starts at byte 29, after 19 bytes of molecule header and 10 of chain header,
    // and takes 63. The cut at 100 thus falls 8 bytes into the second atom.
    QvTest::WriteFileBytes(dir / "BAD.bin", Serialised(ParsedFixture()).substr(0, 100));
    QvTest::DialogScript dialogs;
    QvTest::ExpectAssertion reports;
    Molecule molecule;
    EXPECT_FALSE(LoadMoleculeCache((dir / "BAD.bin").string(), molecule));
    // The first atom could still be read, but a failed load must not hand over part of a molecule.
    EXPECT_TRUE(molecule.chains.empty());
    const auto notes = Notifications(dialogs);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("is damaged"), std::string::npos);
}

// A header record is 12 bytes, with the place of its entries at byte 4 and their number at byte 8.
// Each case changes one thing in a good pair, and each refusal must give a reason in the error
// text.
TEST(HETDictionary, DamagedPairsAreRefused) {
    auto [header, body] = DictionaryBytes(ThreeResidues());
    std::string outside = header;
    outside[4] = char(0xf0);  // ALA's entries far beyond the file
    std::string overlapping = header;
    std::memcpy(overlapping.data() + 12 + 4, overlapping.data() + 4, 4);  // DA's entries inside ALA's
    // Swaps the first two records, ALA and DA, and leaves the third where it was.
    std::string unsorted = header.substr(12, 12) + header.substr(0, 12) + header.substr(24);
    std::string manyEntries = header;
    // Sets the first record's count to 0x0fffffff, about 268 million entries.
    std::memcpy(manyEntries.data() + 8, "\xff\xff\xff\x0f", 4);
    const struct Case {
        const char* what;
        std::string header, body;
    } cases[] = {{"a header cut short", header.substr(0, 30), body},
                 {"an offset outside the file", outside, body},
                 {"overlapping entry runs", overlapping, body},
                 {"records out of order", unsorted, body},
                 {"more entries than the file holds", manyEntries, body},
                 {"entries cut short", header, body.substr(0, body.size() - 2)}};
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(HETDictionary::FromBytes(c.header, c.body, error), nullptr) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    std::string error;
    // The unchanged pair loads, so the refusals above come from the damage and not from the
    // fixture.
    const auto dictionary = HETDictionary::FromBytes(header, body, error);
    ASSERT_NE(dictionary, nullptr) << error;
    HETRecord record;
    EXPECT_TRUE(dictionary->Find("DA ", record));
    EXPECT_EQ(record.count, 1);
    EXPECT_FALSE(dictionary->Find("DB ", record));
    std::atomic<bool> cancelled{true};
    // DA was found a moment ago, so a false result can also mean that the search was cancelled,
    // not only that the code is unknown.
    EXPECT_FALSE(dictionary->Find("DA ", record, &cancelled));
}

TEST(HETDictionary, NamesMatchWithOrWithoutTheLeadingBlank) {
    // " CA " (PDB) and "CA  " (mmCIF) both match the dictionary's "CA"; "CA" elsewhere does not.
    PDBParser parser(TestDictionary());
    const struct Case {
        const char* first;
        const char* second;
        size_t bonds;
    } cases[] = {{" N  ", " CA ", 1}, {"N   ", "CA  ", 1}, {" N  ", "CA  ", 1}, {" N  ", "  CA", 0}};
    for (const Case& c : cases) {
        Residue residue;
        std::memcpy(residue.name, "ALA", 3);
        residue.atoms.resize(2);
        std::memcpy(residue.atoms[0].name, c.first, 4);
        std::memcpy(residue.atoms[1].name, c.second, 4);
        parser.AddResidueBonds(residue);
        EXPECT_EQ(residue.bonds.size(), c.bonds) << c.first << "|" << c.second;
    }
}

TEST(HETDictionary, TheShippedDictionaryBondsTheStandardResidues) {
    const auto shipped = HETDictionary::Shipped();
    HETRecord record;
    for (const char* code : {"ALA", "GLY", "TRP", "HOH", "DA ", "U  "}) EXPECT_TRUE(shipped->Find(code, record)) << code;
    PDBParser parser;
    Residue glycine;
    std::memcpy(glycine.name, "GLY", 3);
    for (const char* name : {" N  ", " CA ", " C  ", " O  "}) {
        glycine.atoms.emplace_back();
        std::memcpy(glycine.atoms.back().name, name, 4);
    }
    // Expects the three bonds N-CA, CA-C and C-O. The residue holds only these four atoms, and no
    // bond may be added to an atom that is not there.
    parser.AddResidueBonds(glycine);
    EXPECT_EQ(glycine.bonds.size(), 3u);
}

}  // namespace
