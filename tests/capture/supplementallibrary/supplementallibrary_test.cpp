// The supplemental library on a scratch program-data folder: its index file, the slide deck
// of the active directory, bringing pictures in, renumbering, and the refusals that keep
// every change inside the library.
#include "capture/supplementallibrary/supplementallibrary.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "capture/imageoperations.h"
#include "configsettings/configmanager.h"
#include "voxels/pngreader.h"
#include "voxels/raster.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "support/testsupport.h"

namespace fs = std::filesystem;

namespace {

using Indices = std::map<std::string, int>;

// Library paths are relative to the program-data folder, so "supplemental/a.txt" and the index
// file's name both resolve through here.
fs::path Data(const fs::path& name) { return SupplementalLibrary::Absolute(name); }

// Entries on disk (a name ending in "/" is a folder, others hold their own name) and an index
// that numbers them.
void MakeLibrary(const Indices& entries) {
    // The JSON is put together by hand without escaping, so names must not contain quotes or
    // backslashes. One file at 0 gives [{"path": "supplemental/a.txt", "index": 0}].
    std::string index = "[";
    for (const auto& [path, number] : entries) {
        const bool folder = path.back() == '/';
        const std::string name = folder ? path.substr(0, path.size() - 1) : path;
        if (folder) {
            fs::create_directories(Data(name));
        } else {
            fs::create_directories(Data(name).parent_path());
            // The file's content is its own relative path, which lets a later read prove that the
            // file was neither replaced nor swapped.
            QvTest::WriteFileBytes(Data(name), name);
        }
        // The text starts as "[", of size 1, so a comma is placed from the second entry on.
        index += std::string(index.size() > 1 ? "," : "") + "{\"path\": \"" + name + "\", \"index\": " +
                 std::to_string(number) + "}";
    }
    // Needed for an empty list of entries, where the loop made no folder; the index is then "[]".
    fs::create_directories(Data("supplemental"));
    QvTest::WriteFileBytes(Data(SupplementalLibrary::k_indexName), index + "]");
}

// The indices of the entries of one folder, by name.
Indices FolderIndices(SupplementalLibrary& library, const fs::path& folder) {
    // Takes direct children alone, since the parent must equal the folder: for "supplemental/Deck"
    // the entry "supplemental/Deck/Sub" counts and "supplemental/Deck/Sub/c.qvc" does not.
    Indices indices;
    for (const auto& [path, index] : library.GetIndexMap())
        if (path.parent_path() == folder) indices[path.filename().string()] = index;
    return indices;
}

// Keeps the library's order, because the position of a slide is what most callers check.
std::vector<std::string> Slides(const SupplementalLibrary& library) {
    std::vector<std::string> names;
    for (const fs::path& file : library.GetActiveFilesList()) names.push_back(file.generic_string());
    return names;
}

fs::path WritePicture(const fs::path& path, int width, int height) {
    Raster picture = Raster::ConstructEmpty(Raster::RGB8, {width, height, 1});
    // Marks the first byte of each row with the row number, which wraps to 0 at row 256, so the
    // picture is not one flat colour.
    for (int y = 0; y < height; ++y) picture.GetScanLinePtr(y, 0)[0] = uint8_t(y);
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns a path.
    EXPECT_TRUE(WritePngFile(picture, path.string(), KZ::Location::WorkingDir, false));
    return path;
}

// Holds no library of its own. A test first lays out the disk, then builds a SupplementalLibrary
// and calls ReloadLibrary, and may build a second one to see what was really saved. The active
// directory is cleared beforehand, so the deck starts at the library's root.
class SupplementalLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { ConfigManager::SetStringVariable(SupplementalLibrary::k_activeDirectoryVariable, ""); }
    QvTest::ScratchHome m_home;
};

TEST_F(SupplementalLibraryTest, TheSavedIndexIsTheStyledTextOfTheIndexMap) {
    MakeLibrary({{"supplemental/b.txt", 1}, {"supplemental/a.txt", 0}});
    SupplementalLibrary library;
    ASSERT_TRUE(library.ReloadLibrary());
    // The new index comes first and the old one second: a.txt goes from 0 to 1, and b.txt moves
    // down to 0 to make room.
    ASSERT_TRUE(library.UpdateIndex(1, 0, "supplemental/a.txt"));
    // Entries are written in the order of their paths, not of their indices, so a.txt with index 1
    // still stands before b.txt with index 0.
    EXPECT_EQ(QvTest::ReadFileBytes(Data(SupplementalLibrary::k_indexName)),
              "[\n"
              "   {\n"
              "      \"index\" : 1,\n"
              "      \"path\" : \"supplemental/a.txt\"\n"
              "   },\n"
              "   {\n"
              "      \"index\" : 0,\n"
              "      \"path\" : \"supplemental/b.txt\"\n"
              "   }\n"
              "]\n");
    // The deck, unlike the file, follows the indices: b.txt is now first.
    EXPECT_EQ(Slides(library), (std::vector<std::string>{"supplemental/b.txt", "supplemental/a.txt"}));
    // Saving goes through a temporary file and a backup; a completed save leaves neither.
    EXPECT_FALSE(fs::exists(Data("supplementalLibrary.json.tmp")));
    EXPECT_FALSE(fs::exists(Data("supplementalLibrary.json.bak")));
}

TEST_F(SupplementalLibraryTest, AMissingIndexIsMadeFromTheDiskAndAnEmptyOneReadsNull) {
    {
        // Nothing is on disk yet, so this reload has to create the index itself. The block ends
        // this library before the files are changed under the next one.
        SupplementalLibrary library;
        ASSERT_TRUE(library.ReloadLibrary());
        EXPECT_EQ(QvTest::ReadFileBytes(Data(SupplementalLibrary::k_indexName)), "null\n");
    }
    // Removes the "null" index just written, so that the next reload has to build one from the
    // folder's contents.
    fs::remove(Data(SupplementalLibrary::k_indexName));
    fs::create_directories(Data("supplemental/Talks"));
    QvTest::WriteFileBytes(Data("supplemental/Talks/one.png"), "x");
    SupplementalLibrary library;
    ASSERT_TRUE(library.ReloadLibrary());
    // The folder and the picture in it; "supplemental" itself gets no entry.
    EXPECT_EQ(library.GetIndexMap().size(), 2u);
    EXPECT_EQ(library.GetFolders(), SupplementalLibrary::PathList{"supplemental/Talks"});
    EXPECT_EQ(library.GetFiles()[SupplementalLibrary::PNG], SupplementalLibrary::PathList{"supplemental/Talks/one.png"});
    EXPECT_EQ(Slides(library), std::vector<std::string>{"supplemental/Talks/one.png"});
}

TEST_F(SupplementalLibraryTest, NoStepOfASaveLosesTheIndex) {
    MakeLibrary({{"supplemental/a.txt", 0}, {"supplemental/b.txt", 1}});
    const std::string before = QvTest::ReadFileBytes(Data(SupplementalLibrary::k_indexName));
    SupplementalLibrary library;
    ASSERT_TRUE(library.ReloadLibrary());
    // The temporary file cannot be written: the index stays as it was.
    fs::create_directories(Data("supplementalLibrary.json.tmp"));
    // A folder sits where the temporary file should go, so the write must fail. The result of the
    // call is not looked at, just the bytes of the index.
    library.UpdateIndex(1, 0, "supplemental/a.txt");
    EXPECT_EQ(QvTest::ReadFileBytes(Data(SupplementalLibrary::k_indexName)), before);
    fs::remove(Data("supplementalLibrary.json.tmp"));
    // A save that stopped between its renames left only the backup: it is the index again.
    fs::rename(Data(SupplementalLibrary::k_indexName), Data("supplementalLibrary.json.bak"));
    // A fresh library has nothing in memory to fall back on, so the entries checked below must
    // come from the backup.
    SupplementalLibrary reloaded;
    ASSERT_TRUE(reloaded.ReloadLibrary());
    EXPECT_EQ(QvTest::ReadFileBytes(Data(SupplementalLibrary::k_indexName)), before);
    EXPECT_EQ(FolderIndices(reloaded, "supplemental"), (Indices{{"a.txt", 0}, {"b.txt", 1}}));
}

TEST_F(SupplementalLibraryTest, AnUnreadableIndexIsKeptAsideAndChangesNothing) {
    MakeLibrary({{"supplemental/a.txt", 3}});
    SupplementalLibrary library;
    // This good load puts a.txt at 3 in memory, the state that each damaged text below must leave
    // alone.
    ASSERT_TRUE(library.ReloadLibrary());
    // The text index and the number root are valid JSON, so parsing alone does not catch them. The
    // text index even names a real file and would turn 3 into 1 if its "1" were accepted.
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"not JSON", "[{\"index\": 1,"},
        {"a text index", "[{\"index\": \"1\", \"path\": \"supplemental/a.txt\"}]"},
        {"a path outside", "[{\"index\": 1, \"path\": \"supplemental/../../x\"}]"},
        {"an absolute path", "[{\"index\": 1, \"path\": \"/etc/passwd\"}]"},
        {"a number root", "7"},
    };
    for (const auto& c : cases) {
        QvTest::WriteFileBytes(Data(SupplementalLibrary::k_indexName), c.text);
        EXPECT_FALSE(library.ReloadLibrary()) << c.what;
        EXPECT_EQ(FolderIndices(library, "supplemental"), (Indices{{"a.txt", 3}})) << c.what;
        EXPECT_EQ(QvTest::ReadFileBytes(Data("supplementalLibrary.json.damaged")), c.text) << c.what;
        // Cleared after each round, so the next case has to produce its own copy and cannot pass
        // on an old one.
        fs::remove(Data("supplementalLibrary.json.damaged"));
    }
    // "{}" and "null" hold no entries; those in memory stay.
    for (const char* empty : {"{}", "null", "[]"}) {
        QvTest::WriteFileBytes(Data(SupplementalLibrary::k_indexName), empty);
        // Unlike the damaged texts these count as a successful load, yet they do not wipe the
        // entries already known.
        EXPECT_TRUE(library.ReloadLibrary()) << empty;
        EXPECT_EQ(FolderIndices(library, "supplemental"), (Indices{{"a.txt", 3}})) << empty;
    }
}

TEST_F(SupplementalLibraryTest, FileKinds) {
    // The kind follows from the last extension alone, in any case of letters, and none of these
    // names exists on disk. "README" therefore reads as a folder, and "a.png.bak" is no picture.
    const std::pair<const char*, SupplementalLibrary::SupplementalFileFormat> cases[] = {
        {"a.png", SupplementalLibrary::PNG},   {"B.PnG", SupplementalLibrary::PNG},
        {"s.qvc", SupplementalLibrary::QVC},   {"Talks", SupplementalLibrary::FOLDER},
        {"README", SupplementalLibrary::FOLDER}, {"a.png.bak", SupplementalLibrary::OTHER},
        {"a.jpg", SupplementalLibrary::OTHER}, {"..", SupplementalLibrary::FOLDER},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(SupplementalLibrary::GetFileFormat(name), kind) << name;
}

TEST_F(SupplementalLibraryTest, NoSlideVanishes) {
    // Sub at 0 comes before a.png and b.png, which share 1. That clash is what the reload has to
    // resolve without dropping either.
    MakeLibrary({{"supplemental/Deck/", 0},
                 {"supplemental/Deck/a.png", 1},
                 {"supplemental/Deck/b.png", 1},
                 {"supplemental/Deck/Sub/", 0},
                 {"supplemental/Deck/Sub/c.qvc", 0}});
    // Copied in from outside: no entry yet.
    QvTest::WriteFileBytes(Data("supplemental/Deck/d.txt"), "d");
    // The setting is relative to the library folder, "Deck" and not "supplemental/Deck", and must
    // be in place before the reload reads it.
    ConfigManager::SetStringVariable(SupplementalLibrary::k_activeDirectoryVariable, "Deck");
    SupplementalLibrary library;
    ASSERT_TRUE(library.ReloadLibrary());
    const std::vector<std::string> slides = Slides(library);
    // Three files of Deck and one of Sub; the subfolder itself is no slide. ASSERT is needed here,
    // because the three-iterator is_permutation below reads as many elements from its second list
    // as the first one has.
    ASSERT_EQ(slides.size(), 4u);
    // The subfolder's slides stand at its place; the two sharing index 1 both follow.
    EXPECT_EQ(slides[0], "supplemental/Deck/Sub/c.qvc");
    EXPECT_TRUE(std::is_permutation(slides.begin() + 1, slides.end(),
                                    std::vector<std::string>{"supplemental/Deck/a.png", "supplemental/Deck/b.png",
                                                             "supplemental/Deck/d.txt"}
                                        .begin()));
    // Every entry of the folder has a position of its own.
    const Indices indices = FolderIndices(library, "supplemental/Deck");
    // Equal numbers collapse in the set, so its size matches the number of entries only when no
    // two share one.
    std::set<int> distinct;
    for (const auto& [name, index] : indices) distinct.insert(index);
    EXPECT_EQ(distinct.size(), indices.size());
    EXPECT_EQ(library.GetActivePath(), "Deck");
    EXPECT_TRUE(library.GetIsActiveDirectoryDirty());
}

TEST_F(SupplementalLibraryTest, PicturesComeInAtMost1080PixelsOnTheLongerSide) {
    MakeLibrary({});
    SupplementalLibrary library;
    ASSERT_TRUE(library.ReloadLibrary());
    QvTest::ScratchDir outside;
    // The longer side is brought down to 1080 and the other follows, cut to whole pixels: 3000 *
    // 1080 / 4000 = 810, and 1080 * 1080 / 1920 = 607.5 becomes 607. At 800 by 600 nothing is
    // enlarged.
    const struct {
        int width, height, storedWidth, storedHeight;
    } cases[] = {{4000, 3000, 1080, 810}, {1920, 1080, 1080, 607}, {800, 600, 800, 600}};
    int position = 0;
    for (const auto& c : cases) {
        const std::string name = "p" + std::to_string(c.width) + ".png";
        // AddFile answers with the library-relative path, which is why reading the stored picture
        // back goes through Data().
        const fs::path added = library.AddFile(WritePicture(outside / name, c.width, c.height));
        ASSERT_EQ(added, fs::path("supplemental") / name);
        const PNGDescription stored = PNGReader::ReadPNG(Data(added).string());
        EXPECT_EQ(stored.m_width, uint32_t(c.storedWidth)) << name;
        EXPECT_EQ(stored.m_height, uint32_t(c.storedHeight)) << name;
        // Each addition goes to the end of the folder, so the three pictures get 0, 1 and 2.
        EXPECT_EQ(library.GetIndexByPath(added), position++) << name;
    }
    EXPECT_EQ(library.GetFiles()[SupplementalLibrary::PNG].size(), 3u);
    EXPECT_EQ(Slides(library).size(), 3u);
}

TEST_F(SupplementalLibraryTest, AddingNeverReplacesAFile) {
    MakeLibrary({{"supplemental/notes.pdf", 0}});
    SupplementalLibrary library;
    ASSERT_TRUE(library.ReloadLibrary());
    QvTest::ScratchDir outside;
    QvTest::WriteFileBytes(outside / "notes.pdf", "new bytes");
    // The number that makes the name free goes before the extension, so the copy keeps its kind.
    EXPECT_EQ(library.AddFile(outside / "notes.pdf"), fs::path("supplemental/notes2.pdf"));
    // MakeLibrary wrote the file's path into it, so this content means the old file was not
    // touched.
    EXPECT_EQ(QvTest::ReadFileBytes(Data("supplemental/notes.pdf")), "supplemental/notes.pdf");
    EXPECT_EQ(QvTest::ReadFileBytes(Data("supplemental/notes2.pdf")), "new bytes");
    EXPECT_EQ(FolderIndices(library, "supplemental"), (Indices{{"notes.pdf", 0}, {"notes2.pdf", 1}}));
    // A ".png" that does not decode is refused and registers nothing.
    QvTest::WriteFileBytes(outside / "broken.png", "not a picture");
    EXPECT_TRUE(library.AddFile(outside / "broken.png").empty());
    EXPECT_FALSE(fs::exists(Data("supplemental/broken.png")));
    EXPECT_EQ(library.GetIndexMap().count("supplemental/broken.png"), 0u);
    // A folder comes with its contents.
    fs::create_directories(outside / "Deck");
    QvTest::WriteFileBytes(outside / "Deck/x.qvc", "card");
    // The answer is the folder's own path; what lies below it is copied along.
    EXPECT_EQ(library.AddFile(outside / "Deck"), fs::path("supplemental/Deck"));
    EXPECT_EQ(QvTest::ReadFileBytes(Data("supplemental/Deck/x.qvc")), "card");
}

TEST_F(SupplementalLibraryTest, RenumberingKeepsEveryFolderConsecutive) {
    // The digit in each name is its starting index, so the expected maps show directly which files
    // were shifted.
    const Indices deck = {{"f0.txt", 0}, {"f1.txt", 1}, {"f2.txt", 2}, {"f3.txt", 3}, {"f4.txt", 4}, {"f5.txt", 5}};
    // Moving f5 from 5 to 2 pushes 2, 3 and 4 up by one, and moving f2 from 2 to 5 pulls 3, 4 and
    // 5 down. Removing f1 closes the gap behind it. The folder not involved keeps its numbers.
    const struct {
        const char* what;
        std::function<void(SupplementalLibrary&)> change;
        Indices deck, other;
    } cases[] = {
        {"UpdateIndex(2, 5)", [](SupplementalLibrary& l) { l.UpdateIndex(2, 5, "supplemental/Deck/f5.txt"); },
         {{"f0.txt", 0}, {"f1.txt", 1}, {"f2.txt", 3}, {"f3.txt", 4}, {"f4.txt", 5}, {"f5.txt", 2}},
         {{"o0.txt", 0}, {"o1.txt", 1}, {"o2.txt", 2}}},
        {"UpdateIndex(5, 2)", [](SupplementalLibrary& l) { l.UpdateIndex(5, 2, "supplemental/Deck/f2.txt"); },
         {{"f0.txt", 0}, {"f1.txt", 1}, {"f2.txt", 5}, {"f3.txt", 2}, {"f4.txt", 3}, {"f5.txt", 4}},
         {{"o0.txt", 0}, {"o1.txt", 1}, {"o2.txt", 2}}},
        {"RemoveFile at 1", [](SupplementalLibrary& l) { l.RemoveFile("supplemental/Deck/f1.txt"); },
         {{"f0.txt", 0}, {"f2.txt", 1}, {"f3.txt", 2}, {"f4.txt", 3}, {"f5.txt", 4}},
         {{"o0.txt", 0}, {"o1.txt", 1}, {"o2.txt", 2}}},
        {"RenameFile then MoveFilePath to 1",
         [](SupplementalLibrary& l) {
             // A move between folders takes two calls: RenameFile moves the file, then
             // MoveFilePath, given both paths, sets its position. Deck closes up behind f1, while
             // in Other the files from 1 on make room, so o1 becomes 2 and o2 becomes 3.
             l.RenameFile("supplemental/Deck/f1.txt", "supplemental/Other/f1.txt");
             l.MoveFilePath("supplemental/Deck/f1.txt", "supplemental/Other/f1.txt", 1);
         },
         {{"f0.txt", 0}, {"f2.txt", 1}, {"f3.txt", 2}, {"f4.txt", 3}, {"f5.txt", 4}},
         {{"o0.txt", 0}, {"f1.txt", 1}, {"o1.txt", 2}, {"o2.txt", 3}}},
        {"RenameFile of the folder re-keys everything below it",
         [](SupplementalLibrary& l) { l.RenameFile("supplemental/Other", "supplemental/Renamed"); },
         {{"f0.txt", 0}, {"f1.txt", 1}, {"f2.txt", 2}, {"f3.txt", 3}, {"f4.txt", 4}, {"f5.txt", 5}}, {}},
    };
    for (const auto& c : cases) {
        // A home of its own for each case, so no files or index entries carry over from the case
        // before.
        QvTest::ScratchHome home;
        Indices entries = {{"supplemental/Deck/", 0}, {"supplemental/Other/", 1}};
        for (const auto& [name, index] : deck) entries["supplemental/Deck/" + name] = index;
        for (int k = 0; k < 3; ++k) entries["supplemental/Other/o" + std::to_string(k) + ".txt"] = k;
        MakeLibrary(entries);
        SupplementalLibrary library;
        ASSERT_TRUE(library.ReloadLibrary()) << c.what;
        c.change(library);
        EXPECT_EQ(FolderIndices(library, "supplemental/Deck"), c.deck) << c.what;
        EXPECT_EQ(FolderIndices(library, "supplemental/Other"), c.other) << c.what;
        // Reads the index back from disk, which shows that the change was saved and not just made
        // in memory.
        SupplementalLibrary reloaded;
        ASSERT_TRUE(reloaded.ReloadLibrary()) << c.what;
        EXPECT_EQ(FolderIndices(reloaded, "supplemental/Deck"), c.deck) << c.what << " (saved)";
    }
    // The renamed folder's files keep their indices under the new path.
    QvTest::ScratchHome home;
    // A lone file at 4 shows that renaming a folder carries numbers over as they are, whereas
    // removing a file would close gaps.
    MakeLibrary({{"supplemental/Other/", 0}, {"supplemental/Other/o0.txt", 4}});
    SupplementalLibrary library;
    ASSERT_TRUE(library.ReloadLibrary());
    ASSERT_TRUE(library.RenameFile("supplemental/Other", "supplemental/Renamed"));
    EXPECT_EQ(FolderIndices(library, "supplemental/Renamed"), (Indices{{"o0.txt", 4}}));
    EXPECT_EQ(library.GetFolders(), SupplementalLibrary::PathList{"supplemental/Renamed"});
}

TEST_F(SupplementalLibraryTest, ChangesStayInsideTheLibrary) {
    MakeLibrary({{"supplemental/a.txt", 0}, {"supplemental/b.txt", 1}, {"supplemental/Deck/", 2}});
    // Lies beside the library in the same data folder, where both "outside.txt" and
    // "supplemental/../outside.txt" lead.
    QvTest::WriteFileBytes(Data("outside.txt"), "keep");
    SupplementalLibrary library;
    ASSERT_TRUE(library.ReloadLibrary());
    // The library's own root and the empty path are refused as well, since removing either would
    // take the whole library along.
    for (const char* path : {"outside.txt", "supplemental/../outside.txt", "/etc/hostname", "supplemental", "",
                             "narration/x.qvn"})
        EXPECT_FALSE(library.RemoveFile(path)) << path;
    EXPECT_EQ(QvTest::ReadFileBytes(Data("outside.txt")), "keep");
    EXPECT_TRUE(fs::is_directory(Data("supplemental")));
    // A rename onto a taken name, out of the library or into itself is refused.
    EXPECT_FALSE(library.RenameFile("supplemental/a.txt", "supplemental/b.txt"));
    EXPECT_FALSE(library.RenameFile("supplemental/a.txt", "supplemental/../a.txt"));
    // A folder cannot move below itself: its target would lie inside the very thing being moved.
    EXPECT_FALSE(library.RenameFile("supplemental/Deck", "supplemental/Deck/Inner"));
    EXPECT_EQ(QvTest::ReadFileBytes(Data("supplemental/a.txt")), "supplemental/a.txt");
    EXPECT_EQ(QvTest::ReadFileBytes(Data("supplemental/b.txt")), "supplemental/b.txt");
    // An active directory from the configuration that would leave the library shows the
    // library itself.
    for (const char* directory : {"../..", "/tmp", "Deck/../../.."}) {
        library.SetActiveFilesList(directory);
        EXPECT_EQ(library.GetActivePath(), fs::path()) << directory;
        // The two files at the root. Deck has no files yet and adds no slide.
        EXPECT_EQ(Slides(library).size(), 2u) << directory;
    }
    // A link loop below the deck ends every walk.
    fs::create_directory_symlink("..", Data("supplemental/Deck/loop"));
    QvTest::WriteFileBytes(Data("supplemental/Deck/s.png"), "s");
    library.SetActiveFilesList("Deck");
    // The new picture is found without an index entry, and a.txt, reachable through the link, is
    // not taken for a slide of Deck.
    EXPECT_EQ(Slides(library), std::vector<std::string>{"supplemental/Deck/s.png"});
    SupplementalLibrary::PathList folders, files;
    // Given an absolute folder, the walk still fills the lists with library-relative paths, and
    // the link is not reported as a folder.
    SupplementalLibrary::ListFolderTree(Data("supplemental"), folders, files);
    EXPECT_EQ(folders, SupplementalLibrary::PathList{"supplemental/Deck"});
    EXPECT_TRUE(library.RemoveFile("supplemental/Deck"));
    // Removing Deck must delete the link itself and not what it leads to, which here is the whole
    // library.
    EXPECT_TRUE(fs::exists(Data("supplemental/a.txt")));
}

}  // namespace
