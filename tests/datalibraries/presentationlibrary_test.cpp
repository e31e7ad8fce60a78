// The presentation library over a scratch home: the folder listing (case of the extension,
// subfolders), titles that would leave the folder, taken titles, removal of listed files only,
// thumbnails rewritten through a new file, import and export, and the file kinds.
#include "datalibraries/presentationlibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "voxels/raster.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "support/testsupport.h"

namespace fs = std::filesystem;

namespace {

fs::path InHome(const fs::path& libraryPath) {
    return KZ::FileSystem::GetAbsolutePath(libraryPath, KZ::Location::ProgramData);
}

// Makes missing parent folders first, so a test can name a file in a folder that does not exist
// yet. The library learns of such a file only at its next reload.
void Put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    QvTest::WriteFileBytes(path, bytes);
}

// Sorted, so that the expected lists do not depend on the order in which the library holds its
// files.
std::vector<std::string> Listed(const PresentationLibrary& library) {
    std::vector<std::string> names;
    for (const fs::path& path : library.GetFiles()) names.push_back(path.generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

PresentationFile::Narration NarrationNamed(const std::string& name, int seconds) {
    PresentationFile::Narration narration;
    narration.narrationName = name;
    narration.narrationDurationSeconds = seconds;
    return narration;
}

}  // namespace

// Listing goes by name alone. The file holding just "x" and the folder Old.qvp are both listed,
// while Shout.QVP is left out for its upper-case extension and Deep.qvp because subfolders are not
// searched.
TEST(PresentationLibrary, ListsTheFolderAsItIs) {
    QvTest::ScratchHome home;
    PresentationLibrary library;
    library.ReloadLibrary();
    EXPECT_TRUE(fs::is_directory(InHome("presentation"))) << "the first reload makes the folder";
    Put(InHome("presentation/Talk.qvp"), "x");
    Put(InHome("presentation/Shout.QVP"), "x");
    Put(InHome("presentation/notes.txt"), "x");
    Put(InHome("presentation/Inner/Deep.qvp"), "x");
    fs::create_directories(InHome("presentation/Old.qvp"));
    // The files were put there without the library's knowledge, so it has to read the folder
    // again.
    library.ReloadLibrary();
    EXPECT_EQ(Listed(library), (std::vector<std::string>{"presentation/Old.qvp", "presentation/Talk.qvp"}));
    EXPECT_TRUE(library.HasFile("Talk.qvp"));
    EXPECT_FALSE(library.HasFile("Shout.QVP"));
}

// A taken title gets a number instead of replacing the earlier file, and a title that is not a
// plain file name gives an empty path.
TEST(PresentationLibrary, CreatesUnderFreeTitlesInsideItsFolderOnly) {
    QvTest::ScratchHome home;
    PresentationLibrary library;
    library.ReloadLibrary();
    const std::vector<PresentationFile::Narration> narrations{NarrationNamed("One", 10)};
    EXPECT_EQ(library.CreatePresentationFile("Talk", "Ann", "d", 7, {}, {}, narrations).generic_string(),
              "presentation/Talk.qvp");
    EXPECT_EQ(library.CreatePresentationFile("Talk", "Bob", "d", 7, {}, {}, narrations).generic_string(),
              "presentation/Talk2.qvp");
    EXPECT_EQ(Listed(library), (std::vector<std::string>{"presentation/Talk.qvp", "presentation/Talk2.qvp"}))
        << "each listed once";
    EXPECT_EQ(library.GetPresentationFile("Talk").header.author, "Ann") << "the first is not replaced";
    // The backslash is refused as well, although some platforms would allow it in a file name. The
    // title ../escape would have ended up beside the presentation folder, which is where the check
    // after the loop looks.
    for (const char* title : {"../escape", "a/b", "..", "", "x\\y"}) {
        EXPECT_TRUE(library.CreatePresentationFile(title, "", "", 0, {}, {}, narrations).empty()) << title;
    }
    EXPECT_FALSE(fs::exists(InHome("escape.qvp")));
    const PresentationFile read = library.GetPresentationFile("Talk2");
    EXPECT_EQ(read.header.formatVersion, 2);
    EXPECT_EQ(read.header.minBuildNumber, 7u);
    // The stored title is the one that was free, not the "Talk" that was asked for, so title and
    // file name agree.
    EXPECT_EQ(read.header.title, "Talk2");
    ASSERT_EQ(read.narrations.size(), 1u);
    EXPECT_EQ(read.narrations[0].narrationDurationSeconds, 10);
    // The closing Z is the ISO 8601 mark for UTC. back() also relies on the date not being empty.
    EXPECT_EQ(read.header.creationDateString.back(), 'Z');
}

// Reading reports failure through an empty record or an invalid picture, so a caller has to look
// at the content to tell that nothing was read.
TEST(PresentationLibrary, UnknownOrDamagedPresentationsReadEmpty) {
    QvTest::ScratchHome home;
    PresentationLibrary library;
    library.ReloadLibrary();
    EXPECT_TRUE(library.GetPresentationFile("Nothing").narrations.empty());
    // The length of 12 is given because the literal contains zero bytes, at which the string would
    // otherwise end.
    Put(InHome("presentation/Broken.qvp"), std::string("\2\0\0\0\0\0\x40\0\0\0ab", 12));
    // Without this reload the file would not be listed, and the checks below could pass for that
    // reason instead of for its damaged content.
    library.ReloadLibrary();
    const PresentationFile broken = library.GetPresentationFile("Broken");
    EXPECT_TRUE(broken.header.title.empty());
    EXPECT_FALSE(library.GetThumbnailImage("presentation/Broken.qvp").Valid());
    EXPECT_FALSE(library.SetThumbnailImage("presentation/Broken.qvp", Raster()));
}

TEST(PresentationLibrary, RemovesListedPresentationsOnly) {
    QvTest::ScratchHome home;
    PresentationLibrary library;
    library.ReloadLibrary();
    ASSERT_FALSE(library.CreatePresentationFile("Talk", "", "", 0, {}, {}, {}).empty());
    Put(InHome("keep.qvp"), "mine");
    // Written after the last reload, so it lies in the right folder but is unknown to the library,
    // and removal must refuse it.
    Put(InHome("presentation/Unlisted.qvp"), "x");
    EXPECT_FALSE(library.RemoveFile("keep.qvp"));
    // This path starts with the library's folder but leads to keep.qvp outside it.
    EXPECT_FALSE(library.RemoveFile("presentation/../keep.qvp"));
    EXPECT_FALSE(library.RemoveFile("presentation/Unlisted.qvp"));
    EXPECT_TRUE(fs::exists(InHome("keep.qvp")));
    EXPECT_TRUE(fs::exists(InHome("presentation/Unlisted.qvp")));
    EXPECT_TRUE(library.RemoveFile("presentation/Talk.qvp"));
    EXPECT_FALSE(fs::exists(InHome("presentation/Talk.qvp")));
    EXPECT_TRUE(library.GetFiles().empty());
}

TEST(PresentationLibrary, ThumbnailsAreWrittenToANewFileRenamedOverTheOld) {
    QvTest::ScratchHome home;
    PresentationLibrary library;
    library.ReloadLibrary();
    const fs::path path = library.CreatePresentationFile("Talk", "Ann", "", 0, {}, {}, {NarrationNamed("One", 3)});
    ASSERT_FALSE(path.empty());
    EXPECT_FALSE(library.GetThumbnailImage(path).Valid());
    const std::string before = QvTest::ReadFileBytes(InHome(path));
    // A second name for the old file: rewriting in place would change what it shows.
    fs::create_hard_link(InHome(path), InHome("old-link.qvp"));
    Raster picture = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(4, 2, 1));
    // A row holds 4 pixels of 3 bytes, so byte 5 of row 1 is the third channel of the second pixel
    // (1 * 3 + 2). One marked byte away from the start shows that the picture came back in place.
    picture.GetScanLinePtr(1, 0)[5] = 99;
    ASSERT_TRUE(library.SetThumbnailImage(path, picture));
    EXPECT_EQ(QvTest::ReadFileBytes(InHome("old-link.qvp")), before);
    const Raster back = library.GetThumbnailImage(path);
    ASSERT_TRUE(back.Valid());
    EXPECT_EQ(back.GetScanLinePtr(1, 0)[5], 99);
    // Read again to show that the author and the narrations came through the rewrite along with
    // the new picture.
    const PresentationFile record = library.GetPresentationFile("Talk");
    EXPECT_EQ(record.header.author, "Ann");
    EXPECT_EQ(record.narrations.size(), 1u);
}

// Exports Talk and imports that same file while Talk is still listed, so the import has to take
// the next free title, Talk2.
TEST(PresentationLibrary, ImportsReadableFilesAndExportsListedOnes) {
    QvTest::ScratchHome home;
    PresentationLibrary library;
    library.ReloadLibrary();
    const fs::path made = library.CreatePresentationFile("Talk", "Ann", "", 0, {}, {}, {});
    const fs::path outside = home.Path() / "out" / "Talk.qvp";
    fs::create_directories(outside.parent_path());
    EXPECT_TRUE(library.ExportPresentation(made, outside));
    EXPECT_EQ(QvTest::ReadFileBytes(outside), QvTest::ReadFileBytes(InHome(made)));
    EXPECT_FALSE(library.ExportPresentation("presentation/Nothing.qvp", home.Path() / "out" / "n.qvp"));
    EXPECT_EQ(library.ImportFile(outside).generic_string(), "presentation/Talk2.qvp");
    Put(home.Path() / "out" / "junk.qvp", "no");
    EXPECT_TRUE(library.ImportFile(home.Path() / "out" / "junk.qvp").empty());
    // Talk and Talk2; the unreadable file must not have added a third.
    EXPECT_EQ(library.GetFiles().size(), 2u);
}

TEST(PresentationLibrary, FileKindsFollowTheExtension) {
    // Unlike the folder listing, this ignores the case of the extension: a.Png gives 0 like a.png,
    // and b.JPG gives 1. The spelling jpeg is not treated as jpg and gets 4, as do a missing
    // extension and txt.
    const std::pair<const char*, int> cases[] = {{"a.png", 0}, {"a.Png", 0}, {"b.JPG", 1}, {"x.pdf", 2},
                                                 {"c.jpeg", 4}, {"noext", 4}, {"d.qvc", 3}, {"dir/e.txt", 4}};
    for (const auto& [name, kind] : cases) EXPECT_EQ(PresentationLibrary::GetFileFormat(name), kind) << name;
}
