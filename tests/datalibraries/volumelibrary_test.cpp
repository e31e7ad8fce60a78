/*
 * Tests the index of volume projects as it lives on disk: how older layouts are read and
 * rewritten, the exact text a save produces, and what survives when a save or a load fails. Most
 * tests plant an index or build a small library, change it through its methods, and then compare
 * memory, the saved text or a second library loaded from the same place. Entries are found by
 * name, by path or by hash, and the tests check that these lookups agree after renames and
 * deletions. Real project containers are created only where the library has to open or move them;
 * elsewhere the paths are plain text.
 */
#include "datalibraries/volumelibrary.h"

#include <gtest/gtest.h>

#include "foundation/memorymanagement/memoryreserver.h"
#include "voxels/raster.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "platform/csharpcallback.h"
#include "projectfileio/projectio.h"
#include "support/testsupport.h"
#include "support/openedproject.h"

namespace fs = std::filesystem;

namespace {

fs::path VolumeData(const std::string& name) { return KZ::FileSystem::GetAbsolutePath(name, KZ::Location::ProgramData); }

// Creates the parent folder first because tests call this before a library has been loaded in the
// new home.
void WriteData(const std::string& name, const std::string& text) {
    fs::create_directories(VolumeData(name).parent_path());
    QvTest::WriteFileBytes(VolumeData(name), text);
}

// Returns the saved text itself, so a test can look at the file without going through the
// library's reader.
std::string Index() { return QvTest::ReadFileBytes(VolumeData(VolumeLibrary::k_fileName)); }

// A project of one block, closed again; its hash and creation time are real.
fs::path MakeProject(const fs::path& folder, const std::string& name) {
    // The raster has the same 4 x 4 x 4 size as the blocks given to Init. The path is taken before
    // Close, while the project object still refers to its file, and the caller gets a container
    // that nothing holds open.
    ProjectIO::Project p = QvTest::CreatedOrRefused(ProjectIO::CreateProject(folder, name));
    p.Init(ProjectIO::UINT8, ProjectIO::SingleChannel, glm::ivec3(4), 1, 0);
    Raster block = Raster::ConstructEmpty(Raster::R8, glm::ivec3(4));
    MemoryReservation reservation = p.GetReserver().MakeReservation(1024);
    EXPECT_TRUE(p.AddBlock(block, 0, 0, reservation, false).IsOk());
    p.FinilizeConversion();
    p.SetProjectCreationTime();
    const fs::path qvg = p.GetPathToQvgFile();
    p.Close();
    return qvg;
}

// The path is made up from the name and no file is created for it. Storing such an entry shows
// that PutEntry does not need the project to exist.
VolumeLibrary::LibraryEntry Entry(const std::string& name, const std::string& displayPath = "",
                                  bool mandatory = false) {
    VolumeLibrary::LibraryEntry e;
    e.name = name;
    e.path = "/data/" + name + ".qvg";
    e.displayPath = displayPath;
    e.mandatory = mandatory;
    return e;
}

// Joins name and folder into one string so a single comparison covers both; an entry at the top
// level ends in a bare "@", as in "B@".
std::vector<std::string> Names(const VolumeLibrary& library) {
    std::vector<std::string> names;
    for (const auto& e : library.GetLibraryEntries()) names.push_back(e.name + "@" + e.displayPath);
    return names;
}

// Keeps the strings it receives in order, so a test can see both how often it was called and with
// what.
class Recorder : public CSharpCallback {
public:
    void PerformVoidCallbackStringArg(std::string text) override { m_calls.push_back(text); }
    std::vector<std::string> m_calls;
};

}  // namespace

// What a first start makes of the files it finds, and what it leaves of them.
TEST(VolumeLibrary, MigratesOlderIndexesAndReadsEveryLayout) {
    // A null file name means nothing is planted before the load. In the planted JSON a doubled
    // backslash is one character, so "Library\\Neurons" is the folder Neurons inside Library;
    // dropping the prefix leaves "Neurons", and plain "Library" becomes the empty top level and
    // vanishes from the folder list.
    const struct {
        const char* what;
        const char* file;
        std::string text;
        std::vector<std::string> names;  // name@displayPath in name order
        std::vector<std::string> folders;
    } cases[] = {
        {"first start", nullptr, "", {}, {}},
        {"version 1.1 loses its Library prefix", "QvistorLibrary.json",
         R"({"Version": "1.1", "Folders": ["Library", "Library\\Neurons"],
             "Projects": {"x": {"name": "A", "displayPath": "Library\\Neurons"}, "y": {"name": "B", "displayPath": "Library"}}})",
         {"A@Neurons", "B@"}, {"Neurons"}},
        {"oldest layout is wrapped", "ProjectLibrary.json", R"({"A": {"name": "A", "displayPath": "Library\\N"}})",
         {"A@N"}, {}},
        {"version 1.0 reads unchanged", "QvistorProjectsLibrary.json",
         R"({"Version": "1.0", "Folders": ["Library\\N"], "Projects": {"a": {"name": "A", "displayPath": "Library\\N"}}})",
         {"A@Library\\N"}, {"Library\\N"}},
        {"a later entry of one name wins; comments are allowed", "QvistorProjectsLibrary.json",
         "// saved by hand\n{\"Projects\": {\"1\": {\"name\": \"A\", \"notes\": \"first\"}, \"2\": {\"name\": \"A\", "
         "\"displayPath\": \"second\"}}}",
         {"A@second"}, {}},
        {"values of the wrong type read as absent", "QvistorProjectsLibrary.json",
         R"({"Projects": {"a": {"name": "A", "grade": "high", "local": 1, "path": {}}, "b": 7}, "Folders": [3, "F"]})",
         {"A@"}, {"F"}},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so each case starts from a home of its own; otherwise the index
        // written by one case would be what the next one loads.
        QvTest::ScratchHome home;
        if (c.file) WriteData(c.file, c.text);
        VolumeLibrary library;
        EXPECT_TRUE(library.ReloadLibrary()) << c.what;
        // The wrong-type case expects just "A@": the project whose value is the number 7 is
        // skipped as a whole, while A stays and loses only its unusable fields.
        EXPECT_EQ(Names(library), c.names) << c.what;
        // The folder list comes from the file alone. In the oldest layout A sits in "N", yet the
        // expected list is empty, so loading an entry does not add its folder.
        EXPECT_EQ(library.GetFolders(), c.folders) << c.what;
        // Loading already writes the index in the current version, even on a first start with no
        // file, so no change is needed to trigger the migration.
        EXPECT_NE(Index().find("\"Version\" : \"1.2\""), std::string::npos) << c.what;
        if (c.file && std::string(c.file) != VolumeLibrary::k_fileName) {
            // Migration reads an older file and writes the new one beside it, leaving the old text
            // byte for byte. An index already under the current name is rewritten in place, hence
            // the condition.
            EXPECT_EQ(QvTest::ReadFileBytes(VolumeData(c.file)), c.text) << c.what << ": the older file stays";
        }
    }
}

TEST(VolumeLibrary, EntryFieldsDefaultsAndTheSavedTextAreExact) {
    QvTest::ScratchHome home;
    WriteData(VolumeLibrary::k_fileName,
              R"({"Projects": {"p": {"name": "A", "type": "Sparse"}, "q": {"name": "B", "type": "sparse", "local": false,
                 "mandatory": true, "grade": 4}}})");
    VolumeLibrary library;
    ASSERT_TRUE(library.ReloadLibrary());
    const auto a = library.GetEntry("A"), b = library.GetEntry("B");
    // The type is matched by exact case: "Sparse" is not recognised and falls back to dense, while
    // "sparse" is. A also shows the defaults for missing fields: local is true and mandatory
    // false.
    EXPECT_EQ(a.type, VolumeLibrary::LibraryEntry::DENSE);
    EXPECT_TRUE(a.local);
    EXPECT_FALSE(a.mandatory);
    EXPECT_EQ(b.type, VolumeLibrary::LibraryEntry::SPARSE);
    EXPECT_FALSE(b.local);
    EXPECT_TRUE(b.mandatory);
    EXPECT_EQ(b.grade, 4);
    // Leaves A as the only project, so the whole file can be compared below.
    ASSERT_TRUE(library.DeleteEntry("B"));
    library.AddFolder("N\\C");
    VolumeLibrary::LibraryEntry entry = library.GetEntry("A");
    entry.notes = "say \"hi\"";
    // PutEntry replaces the entry of the same name. The planted file had A under the key "p"; the
    // saved one uses the name "A" as the key.
    ASSERT_TRUE(library.PutEntry(entry, "h1"));
    // Keys come out in alphabetical order with three spaces per level. The folder N\C is one
    // backslash in memory, two in the JSON and four in this C++ literal. Any new field or change
    // of writer settings breaks this comparison.
    EXPECT_EQ(Index(),
              "{\n"
              "   \"Folders\" : [ \"N\\\\C\" ],\n"
              "   \"Hashes\" : {\n"
              "      \"h1\" : \"A\"\n"
              "   },\n"
              "   \"Projects\" : {\n"
              "      \"A\" : {\n"
              "         \"creationDate\" : \"\",\n"
              "         \"dataType\" : \"\",\n"
              "         \"displayPath\" : \"\",\n"
              "         \"grade\" : 0,\n"
              "         \"local\" : true,\n"
              "         \"mandatory\" : false,\n"
              "         \"name\" : \"A\",\n"
              "         \"notes\" : \"say \\\"hi\\\"\",\n"
              "         \"path\" : \"\",\n"
              "         \"thumbnail\" : \"\",\n"
              "         \"type\" : \"dense\",\n"
              "         \"voxelSize\" : \"\"\n"
              "      }\n"
              "   },\n"
              "   \"SyncedFolders\" : [],\n"
              "   \"Version\" : \"1.2\"\n"
              "}\n");
}

TEST(VolumeLibrary, FoldersHashesAndLookups) {
    QvTest::ScratchHome home;
    VolumeLibrary library;
    library.ReloadLibrary();
    // "AB" begins with the same letter as "A" but is not inside it. It is here to catch a rename
    // or deletion that compares prefixes without the separator.
    for (const char* folder : {"A", "A\\B", "AB"}) library.AddFolder(folder);
    library.PutEntry(Entry("inA", "A"), "", false);
    library.PutEntry(Entry("inAB", "A\\B"), "", false);
    library.PutEntry(Entry("inAB2", "AB"), "", false);
    library.PutEntry(Entry("must", "A", true), "", false);

    // Renames: a sub-folder and the entries in it follow; a taken name changes nothing.
    library.UpdateFolder("A", "AB");
    EXPECT_EQ(library.GetFolders(), (std::vector<std::string>{"A", "A\\B", "AB"}));
    // "A\B" becomes "C\B" and keeps its place in the list, while "AB" must not turn into "CB". The
    // entry inAB moves with its folder, so its displayPath is rewritten as well.
    library.UpdateFolder("A", "C");
    EXPECT_EQ(library.GetFolders(), (std::vector<std::string>{"C", "C\\B", "AB"}));
    EXPECT_EQ(library.GetEntry("inAB").displayPath, "C\\B");
    EXPECT_EQ(library.GetEntry("inAB2").displayPath, "AB");

    // Deleting C takes C\B and its entries; AB stays; the mandatory entry goes to the top.
    library.DeleteFolder("C");
    EXPECT_EQ(library.GetFolders(), std::vector<std::string>{"AB"});
    EXPECT_EQ(Names(library), (std::vector<std::string>{"inAB2@AB", "must@"}));
    library.AddFolder("S", true);
    library.PutEntry(Entry("synced", "S", true), "", false);
    // With both flags set even a mandatory entry is deleted with its folder, whereas the call with
    // one argument above moved it to the top level.
    library.DeleteFolder("S", true, true);
    EXPECT_FALSE(library.HasEntry("synced"));
    EXPECT_EQ(library.GetFolders(), std::vector<std::string>{"AB"});

    // CreateEntryFromPath adds its folder but not the entry.
    const auto made = library.CreateEntryFromPath("/x/P.qvg", "P", "Imports");
    EXPECT_EQ(made.displayPath, "Imports");
    EXPECT_FALSE(library.HasEntry("P"));
    EXPECT_EQ(library.GetFolders(), (std::vector<std::string>{"AB", "Imports"}));

    // Hashes: two name one project; deletion takes only the first.
    library.PutEntry(Entry("P"), "h2");
    library.PutEntry(Entry("P"), "h1");
    EXPECT_EQ(library.GetProjectByHash("h2").name, "P");
    EXPECT_EQ(library.GetHashByProject("P"), "h1");
    EXPECT_TRUE(library.HasProjectFile("/data/P.qvg"));
    // The stored path is "/data/P.qvg", so the lookup has to normalise the "." away before it
    // compares.
    EXPECT_EQ(library.GetEntryFromPath("/data/./P.qvg").name, "P");
    ASSERT_TRUE(library.DeleteEntry("P"));
    // Deleting P removed the hash that was reported for it, h1, and the other one still names P
    // although the entry is gone. A lookup by project can therefore return a hash for a project
    // the library no longer lists.
    EXPECT_EQ(library.GetHashByProject("P"), "h2");
    EXPECT_TRUE(library.GetProjectByHash("h1").name.empty());
    EXPECT_FALSE(library.DeleteEntry("P"));
    EXPECT_FALSE(library.DeleteEntry("never"));

    // Loads the saved index into a second library, which proves that the folder changes and
    // deletions above reached the disk.
    VolumeLibrary reloaded;
    reloaded.ReloadLibrary();
    EXPECT_EQ(Names(reloaded), Names(library));
    EXPECT_EQ(reloaded.GetFolders(), library.GetFolders());

    Recorder recorder;
    reloaded.TriggerRemoteProjectOpenedCallback("nobody listens");
    // The library receives the address of a local object, so that object has to live until the
    // last trigger. The trigger before this line has no receiver and is dropped, not queued, which
    // is why only "remote" is recorded.
    reloaded.SetRemoteProjectOpenedCallback(&recorder);
    reloaded.TriggerRemoteProjectOpenedCallback("remote");
    EXPECT_EQ(recorder.m_calls, std::vector<std::string>{"remote"});
}

TEST(VolumeLibrary, MandatoryProjectsCitationsAndRenames) {
    QvTest::ScratchHome home;
    QvTest::ScratchDir dir;
    const fs::path mandatory = MakeProject(VolumeData("mandatory"), "M");
    // The project folder holds the container; the mandatory folder lists containers directly.
    fs::rename(mandatory, VolumeData("mandatory") / "M.qvg");
    // The .qvg and .qvm files belong together and share a stem, so both have to move up.
    fs::rename(fs::path(mandatory).replace_extension(".qvm"), VolumeData("mandatory") / "M.qvm");
    const fs::path old = MakeProject(dir.Path(), "Old");
    const std::string hash = "hash-of-old";
    // The planted entry carries a citation, a field the saved index no longer has. The load is
    // expected to move it into the project's own database, which is checked below by opening the
    // project.
    WriteData(VolumeLibrary::k_fileName,
              "{\"Projects\": {\"o\": {\"name\": \"Old\", \"notes\": \"n\", \"grade\": 3, \"citation\": \"Doe 2020\", "
              "\"path\": \"" + old.string() + "\"}}, \"Hashes\": {\"" + hash + "\": \"Old\"}}");

    VolumeLibrary library;
    ASSERT_TRUE(library.ReloadLibrary());
    const auto m = library.GetEntry("M");
    EXPECT_TRUE(m.mandatory && m.local);
    // The data type comes from the container itself, which was created as UINT8; nothing in the
    // planted index mentions M.
    EXPECT_EQ(m.dataType, "8-Bit");
    EXPECT_FALSE(m.creationDate.empty());
    EXPECT_EQ(fs::path(m.path), VolumeData("mandatory") / "M.qvg");
    ASSERT_TRUE(library.DeleteEntry("M"));
    EXPECT_TRUE(library.HasEntry("M")) << "a mandatory project comes back at once";
    EXPECT_EQ(Index().find("citation"), std::string::npos);
    {
        // The block closes the project again before the renames below try to move its files.
        ProjectIO::Project p = QvTest::OpenProjectLogged(old, ProjectIO::OpenMode::ReadOnly);
        ASSERT_FALSE(p.IsEmpty());
        EXPECT_EQ(p.GetDBAccessor().GetString("citation"), "Doe 2020");
    }

    // Names that would leave the folder or replace a file change nothing.
    QvTest::WriteFileBytes(old.parent_path() / "Taken.qvg", "another project");
    for (const std::string bad : {"", "..", "a/b", "..\\x", "Taken"})
        EXPECT_EQ(library.RenameEntry(bad, old.string()), "") << bad;
    EXPECT_EQ(library.RenameEntry("New", "/no/such.qvg"), "");
    EXPECT_TRUE(fs::exists(old));
    EXPECT_EQ(QvTest::ReadFileBytes(old.parent_path() / "Taken.qvg"), "another project");

    // Returns the new path on success and an empty string on refusal. The container and its .qvm
    // companion move together, and the entry keeps its notes, grade and hash under the new name.
    const std::string renamed = library.RenameEntry("New", old.string());
    EXPECT_EQ(fs::path(renamed), old.parent_path() / "New.qvg");
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(old.parent_path() / "New.qvm"));
    const auto entry = library.GetEntry("New");
    EXPECT_FALSE(library.HasEntry("Old"));
    EXPECT_EQ(entry.notes, "n");
    EXPECT_EQ(entry.grade, 3);
    EXPECT_EQ(library.GetHashByProject("New"), hash);
    ProjectIO::Project p = QvTest::OpenProjectLogged(renamed, ProjectIO::OpenMode::ReadOnly);
    EXPECT_FALSE(p.IsEmpty()) << "the renamed project opens";
}

// No failure of a save, a rename or a read loses the index across a restart.
TEST(VolumeLibrary, FailedSavesAndDamagedIndexesLoseNothing) {
    QvTest::ScratchHome home;
    // Installed before the library is used, so the parse message checked near the end is captured.
    QvTest::LogRecorder log;
    VolumeLibrary library;
    library.ReloadLibrary();
    ASSERT_TRUE(library.PutEntry(Entry("kept")));
    const std::string good = Index();

    const struct {
        const char* what;
        std::string blocked;  // a non-empty folder standing where a save writes
    } blocks[] = {{"the temporary file cannot be written", ".tmp"}, {"the backup cannot be made", ".bak"}};
    // A folder that contains something can be neither opened for writing nor replaced by a rename,
    // so it makes exactly one step of the save fail. The index on disk must then still be the last
    // good text, although memory already holds the new entry.
    for (const auto& b : blocks) {
        const fs::path blocker = VolumeData(std::string(VolumeLibrary::k_fileName) + b.blocked);
        fs::create_directories(blocker / "x");
        EXPECT_FALSE(library.PutEntry(Entry("lost"))) << b.what;
        EXPECT_EQ(Index(), good) << b.what;
        EXPECT_TRUE(library.HasEntry("lost")) << b.what << ": memory keeps it";
        fs::remove_all(blocker);
        // With the blocker gone this deletion saves normally and brings the index back to the good
        // text, which the second round compares against.
        library.DeleteEntry("lost");
    }

    // A save that stopped between its renames left only the backup: the next start uses it.
    fs::rename(VolumeData(VolumeLibrary::k_fileName), VolumeData(std::string(VolumeLibrary::k_fileName) + ".bak"));
    VolumeLibrary restarted;
    // The main file is missing at this point, so a library that looked only there would start
    // empty and lose "kept".
    ASSERT_TRUE(restarted.ReloadLibrary());
    EXPECT_TRUE(restarted.HasEntry("kept"));

    // A damaged index is kept aside, never saved over, and the library starts empty.
    WriteData(VolumeLibrary::k_fileName, "{\"Projects\": {\"a\": ");
    VolumeLibrary damaged;
    EXPECT_FALSE(damaged.ReloadLibrary());
    EXPECT_TRUE(log.Contains("Failed to parse volume library"));
    EXPECT_EQ(QvTest::ReadFileBytes(VolumeData(std::string(VolumeLibrary::k_fileName) + ".damaged")), "{\"Projects\": {\"a\": ");
    EXPECT_TRUE(damaged.GetLibraryEntries().empty());

    // Nesting deeper than the JSON reader's limit is a refusal, not an exception.
    WriteData(VolumeLibrary::k_fileName, std::string(5000, '['));
    // The first damaged file still occupies ".damaged", so this one is kept as ".damaged2"; an
    // earlier copy is not overwritten.
    VolumeLibrary deep;
    EXPECT_FALSE(deep.ReloadLibrary());
    EXPECT_TRUE(fs::exists(VolumeData(std::string(VolumeLibrary::k_fileName) + ".damaged2")));
}

// Two projects of one name in different folders keep entries of their own: the second
// neither takes the first's entry nor overwrites its thumbnail and dates.
TEST(VolumeLibrary, ProjectsOfOneNameInTwoFoldersKeepTheirOwnEntries) {
    QvTest::ScratchHome home;
    QvTest::ScratchDir dir;
    VolumeLibrary library;
    library.ReloadLibrary();
    // No file exists at this path. The entry is named after the file's stem, "cells", and the
    // picture and date set below mark it so that an overwrite would show.
    VolumeLibrary::LibraryEntry first = library.EnsureEntryForPath((dir / "a" / "cells.qvg").string());
    EXPECT_EQ(first.name, "cells");
    first.thumbnail = "first's picture";
    first.creationDate = "2020";
    ASSERT_TRUE(library.PutEntry(first, "", true));
    // The same stem in another folder is a different project, so it gets the first free name,
    // "cells (2)", and its own path.
    const VolumeLibrary::LibraryEntry second = library.EnsureEntryForPath((dir / "b" / "cells.qvg").string());
    EXPECT_EQ(second.name, "cells (2)");
    EXPECT_EQ(second.path, (dir / "b" / "cells.qvg").string());
    EXPECT_EQ(library.GetEntry("cells").thumbnail, "first's picture");
    EXPECT_EQ(library.GetEntry("cells").path, first.path);
    // Each file finds its own entry again.
    EXPECT_EQ(library.EnsureEntryForPath((dir / "a" / "cells.qvg").string()).name, "cells");
    EXPECT_EQ(library.EnsureEntryForPath((dir / "b" / "cells.qvg").string()).name, "cells (2)");
    // Asking again for known paths matched the existing entries by path, so no third one was
    // added.
    EXPECT_EQ(library.GetLibraryEntries().size(), 2u);
}
