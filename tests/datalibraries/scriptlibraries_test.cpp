/*
 * Checks how the Python and teleprompter script libraries store their lists and texts, by running
 * them against real files and comparing exact bytes. Expected contents are assembled by hand from
 * little-endian integers and raw strings, so a change of layout shows up even if reading and
 * writing change together. Tests start with a reload and then drive changes through the library,
 * and several look at the disk afterwards, because a change is expected to be saved by the call
 * that makes it. Some do the reverse: they plant a file first and check what the next reload or
 * read makes of it.
 */
#include "datalibraries/pythonscriptlibrary.h"
#include "datalibraries/teleprompterscriptlibrary.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datalibraries/scriptrecords.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace fs = std::filesystem;

namespace {

fs::path ScriptData(const std::string& name) { return KZ::FileSystem::GetAbsolutePath(name, KZ::Location::ProgramData); }

// Converts to unsigned first so the shifts are well defined for negative values too. Le(5) gives
// the bytes 05 00 00 00 and Le(-1) gives ff ff ff ff, which is how the damaged cases below plant a
// negative count or length.
std::string Le(int32_t value) {
    const uint32_t v = uint32_t(value);
    return std::string{char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
}

// Keeps the library's own order, so comparing the result checks positions as well as membership.
std::vector<std::string> Names(const ScriptLibrary& library) {
    std::vector<std::string> names;
    for (const auto& name : library.GetScriptNames()) names.push_back(name.string());
    return names;
}

const std::string k_pythonRecords = "pythonScripts/PythonScriptRecords.bin";
const std::string k_teleprompterRecords = "scripts/ScriptRecords.bin";

}  // namespace

// The records file holds the count and, per record, name then path, each as a length and its
// bytes, all little-endian; a teleprompter record adds its third text.
TEST(ScriptLibraries, RecordsFilesAreByteExact) {
    QvTest::ScratchHome home;
    PythonScriptLibrary python;
    python.ReloadLibrary();
    ASSERT_TRUE(python.AddScript("x", "p"));
    ASSERT_TRUE(python.AddScript("y", "q"));
    // Four bytes of count plus four strings of 4 + 1 bytes each make 4 + 20 = 24, which the next
    // check confirms before the file is compared.
    const std::string expected = Le(2) + Le(1) + "x" + Le(1) + "p" + Le(1) + "y" + Le(1) + "q";
    ASSERT_EQ(expected.size(), 24u);
    EXPECT_EQ(QvTest::Hex(QvTest::ReadFileBytes(ScriptData(k_pythonRecords))), QvTest::Hex(expected));

    TeleprompterScriptLibrary teleprompter;
    teleprompter.ReloadLibrary();
    ASSERT_TRUE(teleprompter.CreateScript("intro", "Hello"));
    // A script's text file has its own length prefix: 4 bytes for the 5 and then "Hello" make the
    // 9 bytes checked next. GetScript must strip that prefix again.
    EXPECT_EQ(QvTest::Hex(QvTest::ReadFileBytes(ScriptData("scripts/intro.txt"))), QvTest::Hex(Le(5) + "Hello"));
    EXPECT_EQ(QvTest::ReadFileBytes(ScriptData("scripts/intro.txt")).size(), 9u);
    EXPECT_EQ(teleprompter.GetScript("intro"), "Hello");
    EXPECT_EQ(QvTest::Hex(QvTest::ReadFileBytes(ScriptData(k_teleprompterRecords))),
              QvTest::Hex(Le(1) + Le(5) + "intro" + Le(17) + "scripts/intro.txt" + Le(0)));

    // A third text written by someone else survives a reload and a save unchanged.
    QvTest::WriteFileBytes(ScriptData(k_teleprompterRecords), Le(1) + Le(1) + "a" + Le(1) + "b" + Le(3) + std::string("r\0s", 3));
    // The reload replaces the list holding "intro" with the single planted record. Its path "b"
    // names no file this test writes, yet the record is kept, so loading the list does not depend
    // on the script files being there.
    teleprompter.ReloadLibrary();
    ASSERT_TRUE(teleprompter.CreateScript("c", ""));
    ASSERT_EQ(teleprompter.GetRecords().size(), 2u);
    // The third text contains a zero byte, so the expected string is built with an explicit length
    // of 3; a plain literal would stop after "r".
    EXPECT_EQ(teleprompter.GetRecords()[0].reserved, std::string("r\0s", 3));
    // Skips the 4-byte count, which is now 2, and compares the whole first record: 4 + 1 for the
    // name, 4 + 1 for the path and 4 + 3 for the third text make 17 bytes.
    EXPECT_EQ(QvTest::ReadFileBytes(ScriptData(k_teleprompterRecords)).substr(4, 17),
              Le(1) + "a" + Le(1) + "b" + Le(3) + std::string("r\0s", 3));
    // An empty text is still a file: the length 0 and nothing after it.
    EXPECT_EQ(QvTest::ReadFileBytes(ScriptData("scripts/c.txt")), Le(0));
}

// A first reload creates the folder and leaves the flag; a folder without records is scanned
// once, and after that only the records file counts.
TEST(ScriptLibraries, ReloadCreatesScansThenKeepsTheRecords) {
    QvTest::ScratchHome home;
    PythonScriptLibrary python;
    python.ReloadLibrary();
    EXPECT_TRUE(fs::is_directory(ScriptData("pythonScripts")));
    EXPECT_TRUE(python.GetScriptNames().empty());
    EXPECT_FALSE(python.GetIsDirty());
    // The empty list is not written out. That matters for the next step: with no records file
    // present, the second reload still scans the folder and finds the scripts added by hand.
    EXPECT_FALSE(fs::exists(ScriptData(k_pythonRecords)));

    QvTest::WriteFileBytes(ScriptData("pythonScripts/a.py"), "print(1)\n");
    QvTest::WriteFileBytes(ScriptData("pythonScripts/b.py"), "print(2)\n");
    QvTest::WriteFileBytes(ScriptData("pythonScripts/notes.txt"), "not a script");
    // The order in which a directory is iterated is unspecified, so the expected list is gathered
    // with the same kind of iteration instead of being written as a, b. Only .py files count,
    // which leaves out notes.txt.
    std::vector<std::string> listed;
    for (const auto& entry : fs::directory_iterator(ScriptData("pythonScripts")))
        if (entry.path().extension() == ".py") listed.push_back(entry.path().stem().string());
    python.ReloadLibrary();
    EXPECT_EQ(Names(python), listed);
    // The recorded path carries no extension: a.py is stored as "pythonScripts/a".
    for (const ScriptRecord& record : python.GetRecords()) EXPECT_EQ(record.path, "pythonScripts/" + record.name);
    EXPECT_TRUE(python.GetIsDirty());
    EXPECT_TRUE(fs::exists(ScriptData(k_pythonRecords)));

    // The scan above has written the records file, so a script dropped into the folder now stays
    // unlisted after a reload.
    QvTest::WriteFileBytes(ScriptData("pythonScripts/c.py"), "print(3)\n");
    python.ReloadLibrary();
    EXPECT_EQ(Names(python), listed);
}

// Moves keep the file and the list in step; the ends and unknown names change nothing.
TEST(ScriptLibraries, PositionsAndUnknownNames) {
    QvTest::ScratchHome home;
    TeleprompterScriptLibrary library;
    library.ReloadLibrary();
    for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(library.CreateScript(name, name));
    // Creating the scripts may have set the flag; clearing it lets the check below prove that none
    // of the refused calls sets it.
    library.SetIsDirty(false);
    const std::string before = QvTest::ReadFileBytes(ScriptData(k_teleprompterRecords));
    // "a" is already first and "c" already last, so both moves have nowhere to go. The calls after
    // them use a name that is not in the list.
    library.DecreasePosition("a");
    library.IncreasePosition("c");
    library.DecreasePosition("zz");
    library.RemoveScript("zz");
    EXPECT_FALSE(library.RenameScript("zz", "q"));
    EXPECT_FALSE(library.ReplaceScriptText("zz", "q"));
    EXPECT_FALSE(library.GetIsDirty());
    EXPECT_EQ(QvTest::ReadFileBytes(ScriptData(k_teleprompterRecords)), before);
    EXPECT_FALSE(fs::exists(ScriptData("scripts/zz.txt")));

    // Increasing moves a script one place towards the end: a, b, c becomes b, a, c. Decreasing "c"
    // then swaps it with "a" and gives b, c, a.
    library.IncreasePosition("a");
    EXPECT_EQ(Names(library), (std::vector<std::string>{"b", "a", "c"}));
    library.DecreasePosition("c");
    EXPECT_EQ(Names(library), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_TRUE(library.GetIsDirty());
    // A second library reads the order from disk, which shows that each move was saved without a
    // separate call.
    TeleprompterScriptLibrary again;
    again.ReloadLibrary();
    EXPECT_EQ(Names(again), (std::vector<std::string>{"b", "c", "a"}));

    library.RemoveScript("c");
    EXPECT_EQ(Names(library), (std::vector<std::string>{"b", "a"}));
    EXPECT_FALSE(fs::exists(ScriptData("scripts/c.txt")));
}

// A taken name keeps its text, a rename never lands on a taken name or file, and a rename
// keeps the script's place.
TEST(ScriptLibraries, TeleprompterNamesProtectTheirTexts) {
    QvTest::ScratchHome home;
    TeleprompterScriptLibrary library;
    library.ReloadLibrary();
    ASSERT_TRUE(library.CreateScript("one", "first"));
    ASSERT_TRUE(library.CreateScript("two", "second"));
    ASSERT_TRUE(library.CreateScript("three", "third"));
    EXPECT_FALSE(library.CreateScript("one", "overwritten"));
    EXPECT_EQ(library.GetScript("one"), "first");

    EXPECT_FALSE(library.RenameScript("one", "two"));
    EXPECT_EQ(library.GetScript("two"), "second");
    // This file exists in the folder but not in the list, so a rename that looked only at the list
    // would overwrite it. GetScript finds it by name even though it has no record.
    QvTest::WriteFileBytes(ScriptData("scripts/stray.txt"), Le(4) + "keep");
    EXPECT_FALSE(library.RenameScript("one", "stray"));
    EXPECT_EQ(library.GetScript("stray"), "keep");

    ASSERT_TRUE(library.RenameScript("two", "deux"));
    EXPECT_EQ(Names(library), (std::vector<std::string>{"one", "deux", "three"}));
    EXPECT_EQ(library.GetScript("deux"), "second");
    EXPECT_FALSE(fs::exists(ScriptData("scripts/two.txt")));
    ASSERT_TRUE(library.ReplaceScriptText("deux", "zwei"));
    EXPECT_EQ(library.GetScript("deux"), "zwei");

    // Names that would leave the folder never reach the disk.
    for (const std::string bad : {"", "..", "../escape", "a/b", "a\\b"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(library.CreateScript(bad, "x"));
        EXPECT_FALSE(library.RenameScript("one", bad));
    }
    // "../escape" taken relative to the scripts folder would have landed here, one level above it.
    EXPECT_FALSE(fs::exists(ScriptData("escape.txt")));
    EXPECT_EQ(Names(library), (std::vector<std::string>{"one", "deux", "three"}));
    PythonScriptLibrary python;
    python.ReloadLibrary();
    EXPECT_FALSE(python.AddScript("../x", "p"));
}

// A records file whose counts or lengths do not fit its bytes is reported and never sizes
// anything; it is kept aside as it was (the list stays empty, and a save writes a new file
// rather than replacing it). A damaged script file reads as empty.
TEST(ScriptLibraries, DamagedFilesAreCheckedAgainstTheirSize) {
    QvTest::ScratchHome home;
    const std::string good = Le(1) + "a" + Le(1) + "p";
    // Each case breaks one rule of the layout. The intact record is 4 + 1 + 4 + 1 = 10 bytes, so a
    // count of 0x7fffffff cannot be true, and a length of 1000 with 5 bytes left runs past the
    // end. Surplus bytes are refused as well: one record followed by "zz" does not parse.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"short count", "\x01\x00"},
        {"huge count", Le(0x7fffffff) + good},
        {"negative count", Le(-1) + good},
        {"negative length", Le(1) + Le(-5) + "a"},
        {"length past the end", Le(2) + good + Le(1000) + "b" + Le(0)},
        {"second record cut", Le(2) + good + Le(1) + "b" + "xyz"},
        {"count beyond the bytes", Le(2) + good + Le(1) + "b"},
        {"bytes after the records", Le(1) + good + "zz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(ScriptData("pythonScripts"));
        // The rounds share one home, so the copy kept by the previous round is removed. The name
        // and the bytes checked below can then only come from this round.
        fs::remove(ScriptData(k_pythonRecords + ".damaged"));
        QvTest::WriteFileBytes(ScriptData(k_pythonRecords), c.bytes);
        PythonScriptLibrary python;
        {
            // The inner block ends this object's life right after the reload, so the later
            // AddScript runs outside it.
            QvTest::ExpectAssertion expect;
            EXPECT_FALSE(python.ReloadLibrary());
        }
        EXPECT_TRUE(python.GetRecords().empty());
        EXPECT_EQ(python.GetKeptAside(), ScriptData(k_pythonRecords + ".damaged"));
        EXPECT_EQ(QvTest::ReadFileBytes(ScriptData(k_pythonRecords + ".damaged")), c.bytes);
        // Adding a script saves the list, the moment at which the damaged bytes could be lost; the
        // kept copy is compared again after it.
        ASSERT_TRUE(python.AddScript("later", "p"));
        EXPECT_EQ(QvTest::ReadFileBytes(ScriptData(k_pythonRecords + ".damaged")), c.bytes);
    }
    TeleprompterScriptLibrary library;
    library.ReloadLibrary();
    ASSERT_TRUE(library.CreateScript("s", "text"));
    // In turn: fewer bytes than the length itself needs, a length of 9 with 4 bytes behind it, a
    // negative length, and a length of 2 that leaves two bytes over. The last shows that the
    // length must match the rest exactly, not merely fit.
    for (const std::string& bytes : {std::string("\x05"), Le(9) + "text", Le(-1), Le(2) + "text"}) {
        QvTest::WriteFileBytes(ScriptData("scripts/s.txt"), bytes);
        EXPECT_EQ(library.GetScript("s"), "");
    }
    std::vector<ScriptRecord> parsed;
    std::string reason;
    // A null buffer is refused even when the size claims 4 bytes, so the pointer is checked before
    // anything is read.
    EXPECT_FALSE(ScriptRecords::Parse(nullptr, 4, false, parsed, reason));
}
