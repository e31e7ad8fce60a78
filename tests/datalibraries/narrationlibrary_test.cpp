/*
 * Runs the narration library against real files under the program data folder and checks both what
 * its calls return and what they leave on disk. The helpers write narrations and a hand-made index
 * first, and a library sees these only once ReloadLibrary has run. After a change, the tests read
 * the index, the narration files or a second library object, so that a result held only in memory
 * does not pass. Paths given to the library are relative, such as narration/a.qvn, and Data turns
 * them into disk paths.
 */
#include "datalibraries/narrationlibrary.h"

#include <cstring>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "voxels/raster.h"
#include "narration/narrationfile.h"
#include "platform/csharpcallback.h"
#include "support/testsupport.h"

namespace fs = std::filesystem;

namespace {

using Indices = std::map<std::string, int>;

fs::path Data(const fs::path& name) { return KZ::FileSystem::GetAbsolutePath(name, KZ::Location::ProgramData); }

// Makes the smallest narration a test needs, in memory. The project name is what sets two of them
// apart, so passing a file's own path as the name lets a later check tell which narration a file
// holds.
std::string NarrationBytes(const std::string& project) {
    NarrationFile record;
    record.header = {1, 7};
    record.projectNames = {project};
    KZ::FileHandle out = NewMemoryFile();
    WriteNarrationFileRecord(out, record);
    // The size is passed along because the record is binary: a string built from the pointer alone
    // would end at the first zero byte.
    return std::string(static_cast<const char*>(out.GetPointerConst()), out.GetSize());
}

// Entries on disk (a name ending in "/" is a folder) and an index that numbers them.
void MakeLibrary(const Indices& entries) {
    // The index is put together as text, without the library's own writer. The entries a.qvn at 0
    // and the folder o/ at 1 become [{"index": 0, "path": "narration/a.qvn"},{"index": 1, "path":
    // "narration/o"}].
    std::string index = "[";
    for (const auto& [path, number] : entries) {
        // The trailing slash exists only in the test tables; it is cut off before the name reaches
        // the disk or the index. Names must not be empty, since back() needs a last character.
        const bool folder = path.back() == '/';
        const std::string name = folder ? path.substr(0, path.size() - 1) : path;
        if (folder) fs::create_directories(Data(name));
        else {
            // Parents are made here as well, so a file may be listed without an entry for its
            // folder.
            fs::create_directories(Data(name).parent_path());
            QvTest::WriteFileBytes(Data(name), NarrationBytes(name));
        }
        // A size above 1 means that something already follows the opening bracket, so the comma
        // goes before every entry except the first. Names are inserted without escaping, so a
        // quote or backslash in a test name would break the JSON.
        index += std::string(index.size() > 1 ? "," : "") + "{\"index\": " + std::to_string(number) + ", \"path\": \"" +
                 name + "\"}";
    }
    QvTest::WriteFileBytes(Data(NarrationLibrary::k_indexName), index + "]");
}

// Records what the library reports. One object can serve as both the saved and the deleted
// callback, because the two arrive through different methods; the paths stay in the order of the
// calls.
class Saved : public CSharpCallback {
public:
    void PerformVoidCallbackStringArg(std::string text) override { m_paths.push_back(text); }
    void PerformVoidCallback() override { ++m_deleted; }
    std::vector<std::string> m_paths;
    int m_deleted = 0;
};

}  // namespace

// The numbering of a folder's entries after each kind of change.
TEST(NarrationLibrary, ChangesRenumberTheirFolders) {
    // The number of p does not follow its name, so renumbering by alphabet would show up. Removing
    // b at 1 leaves a at 0 and moves p from 2 to 1 and c from 3 to 2.
    const Indices folderOf4 = {{"narration/a.qvn", 0}, {"narration/b.qvn", 1}, {"narration/p.qvn", 2},
                               {"narration/c.qvn", 3}};
    // Here d lies beyond the moved range and must keep 4 in both directions. UpdateIndex takes the
    // new number first, then the old one: with (0, 3) p goes to 0 while a, b and c each go up by
    // one; with (3, 0) a goes to 3 while b, c and p each go down by one.
    const Indices folderOf5 = {{"narration/a.qvn", 0}, {"narration/b.qvn", 1}, {"narration/c.qvn", 2},
                               {"narration/p.qvn", 3}, {"narration/d.qvn", 4}};
    // Each case gives the entries on disk, one change that returns whether it succeeded, and the
    // numbering expected after it. Folders end in a slash in `before`, where MakeLibrary needs it,
    // but not in `after`, which is compared with the library's own paths.
    const struct {
        const char* what;
        Indices before;
        std::function<bool(NarrationLibrary&)> change;
        Indices after;
    } cases[] = {
        {"a new narration goes first", {{"narration/a.qvn", 0}, {"narration/b.qvn", 1}, {"narration/s/", 2}},
         [](NarrationLibrary& l) {
             return !l.CreateNarrationFile(3, "talk", NewMemoryFile(), 5, {"cells"}, {}, NewMemoryFile()).empty();
         },
         {{"narration/talk.qvn", 0}, {"narration/a.qvn", 1}, {"narration/b.qvn", 2}, {"narration/s", 3}}},
        {"a new folder goes last", {{"narration/a.qvn", 0}, {"narration/b.qvn", 1}, {"narration/c.qvn", 2}},
         [](NarrationLibrary& l) { return l.CreateFolder(Data("narration/new")); },
         {{"narration/a.qvn", 0}, {"narration/b.qvn", 1}, {"narration/c.qvn", 2}, {"narration/new", 3}}},
        {"removing index 1 closes the gap", folderOf4,
         [](NarrationLibrary& l) { return l.RemoveFile("narration/b.qvn"); },
         {{"narration/a.qvn", 0}, {"narration/p.qvn", 1}, {"narration/c.qvn", 2}}},
        {"moving 3 to 0", folderOf5, [](NarrationLibrary& l) { return l.UpdateIndex(0, 3, "narration/p.qvn"); },
         {{"narration/p.qvn", 0}, {"narration/a.qvn", 1}, {"narration/b.qvn", 2}, {"narration/c.qvn", 3},
          {"narration/d.qvn", 4}}},
        {"moving 0 to 3", folderOf5, [](NarrationLibrary& l) { return l.UpdateIndex(3, 0, "narration/a.qvn"); },
         {{"narration/b.qvn", 0}, {"narration/c.qvn", 1}, {"narration/p.qvn", 2}, {"narration/a.qvn", 3},
          {"narration/d.qvn", 4}}},
        {"moving to another folder",
         {{"narration/a.qvn", 0}, {"narration/b.qvn", 1}, {"narration/p.qvn", 2}, {"narration/c.qvn", 3},
          {"narration/o/", 4}, {"narration/o/x.qvn", 0}, {"narration/o/y.qvn", 1}, {"narration/o/z.qvn", 2}},
         [](NarrationLibrary& l) {
             // Moving takes two calls, and the second runs only if the first succeeded. Position 1
             // in the new folder pushes y from 1 to 2 and z from 2 to 3, while the gap left in the
             // old folder closes: c goes from 3 to 2 and o from 4 to 3.
             return l.RenameFile("narration/p.qvn", "narration/o/p.qvn") &&
                    l.MoveFilePath("narration/p.qvn", "narration/o/p.qvn", 1);
         },
         {{"narration/a.qvn", 0}, {"narration/b.qvn", 1}, {"narration/c.qvn", 2}, {"narration/o", 3},
          {"narration/o/x.qvn", 0}, {"narration/o/p.qvn", 1}, {"narration/o/y.qvn", 2}, {"narration/o/z.qvn", 3}}},
        {"renaming a folder keeps the numbers below it",
         {{"narration/o/", 0}, {"narration/o/x.qvn", 0}, {"narration/o/i/", 1}, {"narration/o/i/y.qvn", 0}},
         [](NarrationLibrary& l) { return l.RenameFile("narration/o", "narration/q"); },
         {{"narration/q", 0}, {"narration/q/x.qvn", 0}, {"narration/q/i", 1}, {"narration/q/i/y.qvn", 0}}},
        {"removing a folder takes what is below it", {{"narration/a.qvn", 0}, {"narration/o/", 1}, {"narration/o/x.qvn", 0}},
         [](NarrationLibrary& l) { return l.RemoveFile("narration/o"); }, {{"narration/a.qvn", 0}}},
    };
    for (const auto& c : cases) {
        // A new home for each case keeps the files and index of one case out of the next. It has
        // to be in place before MakeLibrary writes anything.
        QvTest::ScratchHome home;
        MakeLibrary(c.before);
        NarrationLibrary library;
        ASSERT_TRUE(library.ReloadLibrary()) << c.what;
        ASSERT_TRUE(c.change(library)) << c.what;
        // What the index file says after a restart.
        NarrationLibrary restarted;
        ASSERT_TRUE(restarted.ReloadLibrary()) << c.what;
        // Files and folders go into one map because they share one numbering within their parent.
        // Comparing whole maps also catches an entry that is missing or left over, not just a
        // wrong number.
        Indices got;
        for (const auto& p : restarted.GetFiles()) got[p.generic_string()] = restarted.GetIndexByPath(p);
        for (const auto& p : restarted.GetFolders()) got[p.generic_string()] = restarted.GetIndexByPath(p);
        EXPECT_EQ(got, c.after) << c.what;
    }
}

// No index is written beforehand, so the first reload has to find the entries by scanning the
// folder. TALK.QVN and talk.qvn stand side by side, which needs a file system that tells upper and
// lower case apart.
TEST(NarrationLibrary, FirstStartScansNamesCollideAndTheIndexRoundTrips) {
    QvTest::ScratchHome home;
    fs::create_directories(Data("narration/sub/TALK.QVN"));  // a folder with a narration's name
    QvTest::WriteFileBytes(Data("narration/sub/talk.qvn"), NarrationBytes("x"));
    QvTest::WriteFileBytes(Data("narration/notes.txt"), "not a narration");
    NarrationLibrary library;
    ASSERT_TRUE(library.ReloadLibrary());
    // The extension decides the list, in either case of letters, and not what the entry is on
    // disk: the folder TALK.QVN counts as a file, and the text file notes.txt lands among the
    // folders.
    EXPECT_EQ(library.GetFiles(), (PathList{"narration/sub/TALK.QVN", "narration/sub/talk.qvn"}));
    EXPECT_EQ(library.GetFolders(), (PathList{"narration/notes.txt", "narration/sub"}));
    // Names are compared without their extension but with their case, so "talk" meets talk.qvn
    // while "Talk" meets neither entry.
    EXPECT_TRUE(library.HasCollision("talk"));
    EXPECT_FALSE(library.HasCollision("Talk"));
    EXPECT_EQ(library.GetPathFromFilename("talk.qvn"), fs::path("narration/sub/talk.qvn"));
    EXPECT_FALSE(library.HasFile("other.qvn"));

    Saved saved;
    library.SetNarrationStrSavedCallback(&saved);
    library.SetNarrationVRDeleteCallback(&saved);
    // The existing talk.qvn lies in a subfolder, yet the new one in the main folder still becomes
    // talk2: a name is taken for the whole library. The next call finds talk2 taken too and gets
    // talk3.
    EXPECT_EQ(library.CreateNarrationFile(1, "talk", NewMemoryFile(), 1, {}, {}, NewMemoryFile()),
              fs::path("narration/talk2.qvn"));
    EXPECT_EQ(library.CreateNarrationFile(1, "talk", NewMemoryFile(), 1, {}, {}, NewMemoryFile()),
              fs::path("narration/talk3.qvn"));
    EXPECT_EQ(saved.m_paths, (std::vector<std::string>{"narration/talk2.qvn", "narration/talk3.qvn"}));
    library.NarrationDeletedFromVR();
    EXPECT_EQ(saved.m_deleted, 1);

    // An empty library saves null and reads back empty.
    QvTest::ScratchHome empty;
    NarrationLibrary none;
    ASSERT_TRUE(none.ReloadLibrary());
    EXPECT_EQ(QvTest::ReadFileBytes(Data(NarrationLibrary::k_indexName)), "null\n");
    EXPECT_TRUE(none.GetFiles().empty());
    // A path the library does not hold gives 0 here, which is also the number of a first entry, so
    // 0 alone does not show that a path is listed.
    EXPECT_EQ(none.GetIndexByPath("narration/late.qvn"), 0);
}

// Paths from outside never leave the narration folder, and refused calls change nothing.
TEST(NarrationLibrary, RefusedPathsAndFailedStepsChangeNothing) {
    QvTest::ScratchHome home;
    QvTest::ScratchDir outside;
    MakeLibrary({{"narration/a.qvn", 0}, {"narration/b.qvn", 1}});
    QvTest::WriteFileBytes(Data("precious.txt"), "keep");
    NarrationLibrary library;
    ASSERT_TRUE(library.ReloadLibrary());
    // Taken after the reload, so that anything the reload itself saves is already in it and a
    // later difference can only come from the calls below.
    const std::string index = QvTest::ReadFileBytes(Data(NarrationLibrary::k_indexName));
    // Some of these look harmless: narration/../precious.txt begins with the right folder but
    // leaves it, narration is the library's own root, and narration/./a.qvn names a listed file
    // but not in its plain form. Each is tried as the source, and for a rename as the target too.
    for (const fs::path& bad : {fs::path("../x"), fs::path("a/b"), fs::path(""), fs::path("narration"),
                               fs::path("narration/../precious.txt"), fs::path("/etc/passwd"),
                               fs::path("narration/./a.qvn")}) {
        EXPECT_FALSE(library.RemoveFile(bad)) << bad;
        EXPECT_FALSE(library.RenameFile("narration/a.qvn", bad)) << bad;
        EXPECT_FALSE(library.RenameFile(bad, "narration/z.qvn")) << bad;
        EXPECT_FALSE(library.MoveFilePath(bad, "narration/a.qvn", 0)) << bad;
        EXPECT_FALSE(library.ExportNarration(bad, outside / "x.qvn")) << bad;
    }
    for (const std::string bad : {"", "..", "a/b", "../x"})
        EXPECT_TRUE(library.CreateNarrationFile(1, bad, NewMemoryFile(), 1, {}, {}, NewMemoryFile()).empty()) << bad;
    EXPECT_FALSE(library.CreateFolder(Data("elsewhere")));
    EXPECT_FALSE(library.RenameFile("narration/a.qvn", "narration/b.qvn")) << "a taken name";
    EXPECT_FALSE(library.RenameFile("narration/missing.qvn", "narration/m.qvn"));
    QvTest::WriteFileBytes(outside / "taken.qvn", "mine");
    EXPECT_FALSE(library.ExportNarration("narration/a.qvn", outside / "taken.qvn"));
    EXPECT_EQ(QvTest::ReadFileBytes(outside / "taken.qvn"), "mine");
    QvTest::WriteFileBytes(outside / "junk.qvn", "\x01\x00\xff\xff\xff\x7f");
    EXPECT_TRUE(library.ImportFile(outside / "junk.qvn").empty()) << "not a narration";
    EXPECT_EQ(QvTest::ReadFileBytes(Data(NarrationLibrary::k_indexName)), index);
    EXPECT_EQ(QvTest::ReadFileBytes(Data("precious.txt")), "keep");
    EXPECT_EQ(library.GetFiles(), (PathList{"narration/a.qvn", "narration/b.qvn"}));

    // An import onto a taken name gets the next free one; export gives the same bytes back.
    QvTest::WriteFileBytes(outside / "a.qvn", NarrationBytes("imported"));
    const fs::path imported = library.ImportFile(outside / "a.qvn");
    EXPECT_EQ(imported, fs::path("narration/a2.qvn"));
    EXPECT_EQ(QvTest::ReadFileBytes(Data("narration/a.qvn")), NarrationBytes("narration/a.qvn"));
    // An import goes to the end, after a at 0 and b at 1, whereas a newly created narration goes
    // to the front.
    EXPECT_EQ(library.GetIndexByPath(imported), 2);
    ASSERT_TRUE(library.ExportNarration(imported, outside / "back.qvn"));
    EXPECT_EQ(QvTest::ReadFileBytes(outside / "back.qvn"), NarrationBytes("imported"));

    // A rewrite keeps the narration's place and replaces the file whole.
    NarrationFile record;
    record.projectNames = {"edited"};
    // The narration is named by its bare title here, without folder or extension.
    ASSERT_TRUE(library.UpdateNarrationFile(record, "b"));
    EXPECT_EQ(library.GetIndexByPath("narration/b.qvn"), 1);
    NarrationFile read;
    ASSERT_TRUE(ReadNarrationFileRecord(KZ::OpenDiskFile(Data("narration/b.qvn"), KZ::IFile::FILE_READ), read));
    EXPECT_EQ(read.projectNames, std::vector<std::string>{"edited"});
}

// Covers three states of the index at start: only the .bak copy is there, the content has the
// wrong types, and the nesting is extremely deep.
TEST(NarrationLibrary, ADamagedIndexIsKeptAsideAndAnInterruptedSaveRecovers) {
    QvTest::ScratchHome home;
    QvTest::LogRecorder log;
    MakeLibrary({{"narration/a.qvn", 0}, {"narration/b.qvn", 1}});
    // Leaves the disk as a save would if it stopped after setting the old index aside and before
    // the new one took its name.
    fs::rename(Data(NarrationLibrary::k_indexName), Data(std::string(NarrationLibrary::k_indexName) + ".bak"));
    NarrationLibrary restored;
    ASSERT_TRUE(restored.ReloadLibrary());
    EXPECT_EQ(restored.GetIndexByPath("narration/b.qvn"), 1);

    // This is well-formed JSON with text where a number belongs, so the reader has to fail on the
    // type and not on the syntax.
    QvTest::WriteFileBytes(Data(NarrationLibrary::k_indexName), "[{\"index\": \"one\"}]");
    NarrationLibrary damaged;
    EXPECT_FALSE(damaged.ReloadLibrary());
    EXPECT_TRUE(log.Contains("Failed to parse narration library"));
    EXPECT_EQ(QvTest::ReadFileBytes(Data(std::string(NarrationLibrary::k_indexName) + ".damaged")),
              "[{\"index\": \"one\"}]");

    // Five thousand open brackets would take a recursive parser that many levels down. The reload
    // has to return false instead of running out of stack.
    QvTest::WriteFileBytes(Data(NarrationLibrary::k_indexName), std::string(5000, '['));
    NarrationLibrary deep;
    EXPECT_FALSE(deep.ReloadLibrary());
}

// The preview picture is replaced alone: the header, projects, files and recording stay, and
// a path that is not a readable narration gives an empty picture and changes nothing.
TEST(NarrationLibrary, ThePreviewPictureIsReplacedAloneAndMissingOnesAreEmpty) {
    NarrationLibrary library;
    ASSERT_TRUE(library.ReloadLibrary());
    KZ::FileHandle recording = NewMemoryFile();
    const std::string frames = "recorded frames";
    recording.Write(frames.data(), frames.size());
    const fs::path path = library.CreateNarrationFile(9, "tour", recording, 12, {"cells", "nuclei"}, {"slides/a.png"},
                                                      NewMemoryFile());
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(NarrationLibrary::GetThumbnailImage(path).GetDataSize(), 0u);

    Raster picture = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(5, 3, 1));
    // Five RGB8 pixels make 15 bytes a row, and y * 15 + x gives each byte its own value from 0 to
    // 44, so swapped rows, pixels or channels cannot go unnoticed.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 15; ++x) picture.GetScanLinePtr(y, 0)[x] = uint8_t(y * 15 + x);
    ASSERT_TRUE(NarrationLibrary::SetThumbnailImage(path, picture));

    const Raster back = NarrationLibrary::GetThumbnailImage(path);
    ASSERT_EQ(back.GetDataType(), Raster::RGB8);
    ASSERT_EQ(back.GetSize(), glm::ivec3(5, 3, 1));
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(0, memcmp(back.GetScanLinePtr(y, 0), picture.GetScanLinePtr(y, 0), 15)) << y;

    KZ::FileHandle file;
    ASSERT_TRUE(KZ::OpenDiskFile(Data(path), KZ::IFile::FILE_READ, file).IsOk());
    NarrationFile record;
    ASSERT_TRUE(ReadNarrationFileRecord(file, record));
    EXPECT_EQ(record.header.minBuildNumber, 9u);
    EXPECT_EQ(record.projectNames, (std::vector<std::string>{"cells", "nuclei"}));
    EXPECT_EQ(record.supplementaryFilePaths, std::vector<std::string>{"slides/a.png"});
    EXPECT_EQ(record.narration.narrationDurationSeconds, 12);
    // Reading the record may leave the recording's position anywhere, so it is set to the start
    // before everything is read.
    record.narration.recording.Seek(0);
    EXPECT_EQ(record.narration.recording.ReadAll(), frames);

    const std::string before = QvTest::ReadFileBytes(Data(path));
    for (const fs::path& bad : {fs::path("narration/none.qvn"), fs::path("../outside.qvn"), fs::path("")}) {
        EXPECT_FALSE(NarrationLibrary::GetThumbnailImage(bad).Valid()) << bad;
        EXPECT_FALSE(NarrationLibrary::SetThumbnailImage(bad, picture)) << bad;
    }
    // Nine bytes of a good narration give a file that exists but ends too early. The refused
    // picture must leave those nine bytes as they are.
    QvTest::WriteFileBytes(Data("narration/broken.qvn"), before.substr(0, 9));
    EXPECT_FALSE(NarrationLibrary::SetThumbnailImage("narration/broken.qvn", picture));
    EXPECT_EQ(QvTest::ReadFileBytes(Data("narration/broken.qvn")), before.substr(0, 9));
    EXPECT_EQ(QvTest::ReadFileBytes(Data(path)), before);
}
