/*
 * Exercises the static FileSystem calls against real folders: a location plus a relative name
 * becomes a path, and resource names are looked up in mounted archives first and then in search
 * folders. The tests work in scratch folders or a scratch home, and expected paths are built from
 * QVISTOR_HOME at the moment of each check. Mounted archives and search folders belong to
 * FileSystem itself and not to a local object, so the order of calls within a test matters.
 */
#include "kzframework/kzfilesystem/kzfilesystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/testsupport.h"
#include "ziptestsupport.h"

using KZ::FileSystem;
using KZ::Location;
using namespace ZipTest;

namespace {

// Reads the variable on each call, so it follows a scratch home set up by the running test. A path
// cannot be built from the null that getenv gives for an unset variable, so this must not be
// called while QVISTOR_HOME is removed, as it is in XdgFoldersWithoutRedirection.
std::filesystem::path Home() { return std::getenv("QVISTOR_HOME"); }

// Sets environment variables for one test and restores them afterwards.
class Environment {
public:
    ~Environment() {
        // Undone in reverse, because a name set twice has two records and the oldest, with the
        // value from before the test, must be applied last. XDG_DATA_HOME below is first unset and
        // later set: its second record says unset, its first holds the outer value.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second.first)
                setenv(it->first.c_str(), it->second.second.c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    void Set(const std::string& name, const char* value) {
        const char* old = std::getenv(name.c_str());
        // The old value is copied before the change, since the pointer from getenv may not survive
        // setenv. The flag keeps an unset variable apart from one that is set to an empty string.
        m_saved.push_back({name, {old != nullptr, old ? old : ""}});
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_saved;
};

// Builds an archive in memory and adds its reader to FileSystem. The caller picks the name and
// content of a deflated file at the root and the name of one stored file in pack, so two mounted
// archives can share one name and still be told apart by the other.
KZ::ZipReaderPtr MountArchive(const std::string& name, const std::string& content, const std::string& folderFile) {
    const std::string bytes = BuildArchive([&](KZ::ZipWriter& writer) {
        writer.AddFile(name, MemoryHandle(content), 8);
        // The folders need entries of their own: a file whose folder has none cannot be reached by
        // name.
        writer.AddDirectory("pack/");
        writer.AddDirectory("pack/inner/");
        writer.AddFile("pack/" + folderFile, MemoryHandle("in pack"), 0);
        writer.AddFile("pack/inner/deep.txt", MemoryHandle("deep"), 0);
    });
    auto reader = std::make_shared<KZ::ZipReader>(MemoryHandle(bytes, "mounted.zip"));
    FileSystem::AddArchive(reader);
    return reader;
}

}  // namespace

TEST(FileSystemTest, LocationsAreRedirectedUnderTheTestHome) {
    ASSERT_FALSE(Home().empty());
    const std::pair<Location::Type, const char*> roots[] = {
        {Location::RoamingAppData, "RoamingAppData"}, {Location::LocalAppData, "LocalAppData"},
        {Location::UserPictures, "Pictures"},         {Location::UserVideos, "Videos"},
        {Location::ProgramData, "ProgramData"},       {Location::ProgramFiles, "ProgramFiles"},
        {Location::Documents, "Documents"},           {Location::Temp, "Temp"},
        {Location::UserMusic, "Music"},
    };
    // The root is the bare folder, while the path of a file also gets the Qvistor folder in
    // between: a/b.txt in Temp becomes Temp/Qvistor/a/b.txt under the home.
    for (const auto& [location, name] : roots) {
        EXPECT_EQ(FileSystem::GetLocationRoot(location), Home() / name);
        EXPECT_EQ(FileSystem::GetAbsolutePath("a/b.txt", location), Home() / name / "Qvistor" / "a/b.txt");
    }
    EXPECT_EQ(FileSystem::GetLocationRoot(Location::Resources), ".");
    // An unknown value such as 42 gives the same root as Resources, the current folder.
    EXPECT_EQ(FileSystem::GetLocationRoot(static_cast<Location::Type>(42)), ".");
    EXPECT_EQ(FileSystem::GetInstallationPath(), Home() / "ProgramFiles" / "Qvistor");
}

TEST(FileSystemTest, XdgFoldersWithoutRedirection) {
    QvTest::ScratchDir dir;
    const std::string home = (dir / "home").string();
    Environment environment;
    // While QVISTOR_HOME is set, the roots are redirected as in the test above, so it has to go
    // first. The XDG variables and TMPDIR are removed as well, or settings of the machine that
    // runs the test would replace the defaults expected below.
    environment.Set("QVISTOR_HOME", nullptr);
    environment.Set("HOME", home.c_str());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_PICTURES_DIR",
                             "XDG_VIDEOS_DIR", "XDG_DOCUMENTS_DIR", "XDG_MUSIC_DIR", "TMPDIR"})
        environment.Set(name, nullptr);

    EXPECT_EQ(FileSystem::GetLocationRoot(Location::RoamingAppData), dir / "home/.config");
    EXPECT_EQ(FileSystem::GetLocationRoot(Location::LocalAppData), dir / "home/.local/share");
    EXPECT_EQ(FileSystem::GetLocationRoot(Location::ProgramData), dir / "home/.local/state");
    EXPECT_EQ(FileSystem::GetLocationRoot(Location::UserPictures), dir / "home/Pictures");
    EXPECT_EQ(FileSystem::GetLocationRoot(Location::Temp), "/tmp");
    EXPECT_FALSE(FileSystem::GetLocationRoot(Location::ProgramFiles).empty());

    std::filesystem::create_directories(dir / "home/.config");
    // Written after UserPictures was already looked up without it, so the calls below must notice
    // the new file. $HOME is expanded, which gives home/Filme in the scratch folder, and an
    // absolute value is taken as it stands.
    QvTest::WriteFileBytes(dir / "home/.config/user-dirs.dirs",
                           "# written by xdg-user-dirs-update\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n"
                           "XDG_MUSIC_DIR=\"/srv/music\"\n");
    EXPECT_EQ(FileSystem::GetLocationRoot(Location::UserVideos), dir / "home/Filme");
    EXPECT_EQ(FileSystem::GetLocationRoot(Location::UserMusic), "/srv/music");

    environment.Set("XDG_DATA_HOME", (dir / "data").c_str());
    environment.Set("XDG_DOCUMENTS_DIR", (dir / "docs").c_str());
    // The XDG base directory rules call for absolute paths, so a relative value counts as unset
    // and the root stays at home/.config.
    environment.Set("XDG_CONFIG_HOME", "relative/ignored");
    environment.Set("TMPDIR", (dir / "tmp").c_str());
    EXPECT_EQ(FileSystem::GetLocationRoot(Location::LocalAppData), dir / "data");
    EXPECT_EQ(FileSystem::GetLocationRoot(Location::Documents), dir / "docs");
    EXPECT_EQ(FileSystem::GetLocationRoot(Location::RoamingAppData), dir / "home/.config");
    EXPECT_EQ(FileSystem::GetLocationRoot(Location::Temp), dir / "tmp");
}

TEST(FileSystemTest, OpeningCreatesFoldersOnlyForWriting) {
    QvTest::ScratchHome home;
    const auto base = Home() / "LocalAppData" / "Qvistor";
    // With the whole location folder gone, its absence after the two failed reads proves that
    // reading creates neither the folder x nor the location's own folder.
    std::filesystem::remove_all(Home() / "LocalAppData");

    // Reading never creates anything, not even for a name without an extension.
    EXPECT_FALSE(FileSystem::OpenFile("x/y.txt", KZ::IFile::FILE_READ, Location::LocalAppData).Valid());
    EXPECT_FALSE(FileSystem::OpenFile("noextension", KZ::IFile::FILE_READ, Location::LocalAppData).Valid());
    EXPECT_FALSE(std::filesystem::exists(Home() / "LocalAppData"));

    KZ::FileHandle written = FileSystem::OpenFile("x/y.txt", KZ::IFile::FILE_WRITE, Location::LocalAppData);
    ASSERT_TRUE(written.Valid());
    EXPECT_EQ(written.GetPath(), base / "x/y.txt");
    EXPECT_TRUE(written.WriteString("hello"));
    // Assigning an empty handle lets go of the written file before the checks below open it again
    // by name.
    written = KZ::FileHandle();
    EXPECT_TRUE(FileSystem::IsFile("x/y.txt", Location::LocalAppData));
    EXPECT_TRUE(FileSystem::IsDirectory("x", Location::LocalAppData));
    EXPECT_EQ(FileSystem::OpenFile(std::string("x/y.txt"), KZ::IFile::FILE_READ, Location::LocalAppData).ReadAll(),
              "hello");

    // An extension-less name opened for writing is a file, and no folder appears beside it.
    ASSERT_TRUE(FileSystem::OpenFile("plain", KZ::IFile::FILE_WRITE, Location::LocalAppData).Valid());
    EXPECT_TRUE(std::filesystem::is_regular_file(base / "plain"));
}

TEST(FileSystemTest, NamesThatClimbOutOfALocationAreRefused) {
    QvTest::ScratchHome home;
    QvTest::LogRecorder log;
    // What counts is where a name ends, not how it starts: a/../../escape.txt goes down one folder
    // and up two, so it ends one level above the location.
    const char* names[] = {"../escape.txt", "a/../../escape.txt", "..", "x/../../../etc/passwd"};
    for (const char* name : names) {
        EXPECT_FALSE(FileSystem::OpenFile(name, KZ::IFile::FILE_WRITE, Location::Documents).Valid()) << name;
        EXPECT_FALSE(FileSystem::IsFile(name, Location::Documents));
        EXPECT_FALSE(FileSystem::Rename("inside.txt", name, Location::Documents));
        EXPECT_FALSE(FileSystem::OpenFile(name, KZ::IFile::FILE_READ, Location::Resources).Valid());
    }
    // Names are resolved under Documents/Qvistor, so ../escape.txt would have appeared directly in
    // Documents.
    EXPECT_FALSE(std::filesystem::exists(Home() / "Documents" / "escape.txt"));
    EXPECT_TRUE(log.Contains("leaves its location")) << log.Text();

    // Climbing that stays inside is an ordinary name.
    EXPECT_TRUE(FileSystem::OpenFile("a/../inside.txt", KZ::IFile::FILE_WRITE, Location::Documents).Valid());
    EXPECT_TRUE(FileSystem::IsFile("inside.txt", Location::Documents));
}

TEST(FileSystemTest, ResourcesComeFromArchivesBeforeSearchFolders) {
    QvTest::ScratchHome home;
    QvTest::ScratchDir dir;
    QvTest::WriteFileBytes(dir / "shared.txt", "from folder");
    QvTest::WriteFileBytes(dir / "loose.txt", "loose");
    FileSystem::AddResourcesSearchPath(dir.Path());
    // The folder copy answers as long as no mounted archive holds the name. Mounting afterwards
    // changes the answer for the same name, so a lookup must not be remembered from its first use.
    EXPECT_EQ(FileSystem::OpenFile("shared.txt").ReadAll(), "from folder");

    // Both archives hold shared.txt, and the one that was added first wins.
    MountArchive("shared.txt", "from first archive", "a.txt");
    MountArchive("shared.txt", "from second archive", "b.txt");
    EXPECT_EQ(FileSystem::OpenFile("shared.txt").ReadAll(), "from first archive");
    EXPECT_EQ(FileSystem::OpenFile("loose.txt").ReadAll(), "loose");
    EXPECT_EQ(FileSystem::OpenFile("pack/b.txt").ReadAll(), "in pack");  // only in the second archive
    EXPECT_FALSE(FileSystem::OpenFile("nowhere.txt").Valid());
    EXPECT_TRUE(FileSystem::OpenFile("nowhere.txt").GetPath().empty());
    EXPECT_EQ(FileSystem::OpenFileAuto("shared.txt").ReadAll(), "from first archive");

    // An archive entry has no path on disk, so its own name comes back unchanged. A file in a
    // search folder gives its full path, and an unknown name gives an empty one.
    EXPECT_EQ(FileSystem::GetAbsolutePath("shared.txt", Location::Resources), "shared.txt");
    EXPECT_EQ(FileSystem::GetAbsolutePath("loose.txt", Location::Resources), dir / "loose.txt");
    EXPECT_TRUE(FileSystem::GetAbsolutePath("nowhere.txt", Location::Resources).empty());
    // In the working location an absolute name comes back even if nothing exists there, but a
    // relative name that is not found gives an empty path. Callers therefore cannot take a
    // non-empty result as proof that the file exists.
    EXPECT_TRUE(FileSystem::GetAbsolutePath(dir / "missing", Location::WorkingDir) == dir / "missing");
    EXPECT_TRUE(FileSystem::GetAbsolutePath("missing-here", Location::WorkingDir).empty());
    EXPECT_TRUE(FileSystem::IsFile("pack/inner/deep.txt"));
    EXPECT_TRUE(FileSystem::IsDirectory("pack/inner"));
    EXPECT_FALSE(FileSystem::IsFile("pack/inner"));

    // Rename and Delete leave the resources alone.
    EXPECT_FALSE(FileSystem::Rename("loose.txt", "moved.txt", Location::Resources));
    FileSystem::Delete("loose.txt", Location::Resources);
    EXPECT_TRUE(std::filesystem::exists(dir / "loose.txt"));

    // Copying a folder out of an archive takes its files, not its sub-folders.
    FileSystem::Copy("pack", Location::Resources, "copied", Location::LocalAppData);
    EXPECT_EQ(FileSystem::OpenFile("copied/a.txt", KZ::IFile::FILE_READ, Location::LocalAppData).ReadAll(), "in pack");
    EXPECT_FALSE(FileSystem::IsDirectory("copied/inner", Location::LocalAppData));

    // Names are appended, so kept stays in front. shared.txt is in both archives and is listed
    // once, while the pack folder and loose.txt from the search folder do not appear.
    std::vector<std::string> names = {"kept"};
    EXPECT_TRUE(FileSystem::GetFileList("*", names));
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "shared.txt"}));
}

TEST(FileSystemTest, ListingMatchesWithoutTouchingTheFiles) {
    QvTest::ScratchDir dir;
    // Creation runs b, a, c, d, unlike the alphabet, and the pause of 15 ms keeps the times apart,
    // so ordering by time and ordering by name give different results below.
    for (const char* name : {"b.png", "a.png", "c.txt", "d.png"}) {
        QvTest::WriteFileBytes(dir / name, name);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    std::filesystem::create_directory(dir / "sub.png");
    // The change time of a file moves when its content or its metadata is altered, for instance by
    // chmod, so equal values before and after show that the listing left a.png alone.
    struct stat before;
    ASSERT_EQ(stat((dir / "a.png").c_str(), &before), 0);

    std::vector<std::string> names = {"earlier"};
    EXPECT_TRUE(FileSystem::GetFileList((dir / "*.png").string(), names));
    // No order is expected of an unsorted listing, so the new names are sorted here, past the
    // element that was in the vector before. The folder sub.png counts as a match on disk.
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"earlier", "a.png", "b.png", "d.png", "sub.png"}));

    struct stat after;
    ASSERT_EQ(stat((dir / "a.png").c_str(), &after), 0);
    EXPECT_EQ(before.st_ctim.tv_sec, after.st_ctim.tv_sec);
    EXPECT_EQ(before.st_ctim.tv_nsec, after.st_ctim.tv_nsec);

    // Sorting orders by creation time; a name with no file goes last.
    std::vector<std::string> sorted = {"not-there"};
    // The pattern asks for exactly one character before the dot, which leaves out sub.png. The
    // whole vector is sorted, including not-there, which was in it before the call and moves from
    // the front to the end.
    EXPECT_TRUE(FileSystem::GetFileList((dir / "?.*").string(), sorted, true));
    EXPECT_EQ(sorted, (std::vector<std::string>{"b.png", "a.png", "c.txt", "d.png", "not-there"}));

    std::vector<std::string> none;
    EXPECT_FALSE(FileSystem::GetFileList((dir / "missing/*").string(), none));
    EXPECT_TRUE(none.empty());
}

TEST(FileSystemTest, FileOperations) {
    QvTest::ScratchHome home;
    QvTest::ScratchDir dir;
    EXPECT_TRUE(FileSystem::MkDir(dir / "made"));
    // An existing folder is a failure, not a silent success, and so is a missing parent: one call
    // makes one level.
    EXPECT_FALSE(FileSystem::MkDir(dir / "made"));
    EXPECT_FALSE(FileSystem::MkDir(dir / "no/parent"));

    QvTest::WriteFileBytes(dir / "made/f.txt", "content");
    std::filesystem::create_directories(dir / "made/sub");
    QvTest::WriteFileBytes(dir / "made/sub/g.txt", "nested");
    // Both names are absolute, so this copies from disk to disk, and here the sub-folder comes
    // along, unlike in the copy out of an archive.
    FileSystem::Copy(dir / "made", Location::WorkingDir, dir / "copy", Location::WorkingDir);
    EXPECT_EQ(QvTest::ReadFileBytes(dir / "copy/f.txt"), "content");
    EXPECT_EQ(QvTest::ReadFileBytes(dir / "copy/sub/g.txt"), "nested");

    // No step of this test makes the folder imported, so Copy has to create it. The rename that
    // follows then moves the whole folder with f.txt in it.
    FileSystem::Copy(dir / "made/f.txt", Location::WorkingDir, "imported/f.txt", Location::ProgramData);
    EXPECT_TRUE(FileSystem::IsFile("imported/f.txt", Location::ProgramData));
    EXPECT_TRUE(FileSystem::Rename("imported", "renamed", Location::ProgramData));
    // The first rename took imported away, so the second has no source and fails.
    EXPECT_FALSE(FileSystem::Rename("imported", "again", Location::ProgramData));
    EXPECT_TRUE(FileSystem::IsFile("renamed/f.txt", Location::ProgramData));
    // The folder still holds f.txt here, so Delete has to remove it together with its content.
    FileSystem::Delete("renamed", Location::ProgramData);
    EXPECT_FALSE(FileSystem::IsDirectory("renamed", Location::ProgramData));

    EXPECT_TRUE(FileSystem::Rename(dir / "copy/f.txt", dir / "copy/h.txt", Location::WorkingDir));
    FileSystem::Delete(dir / "copy/h.txt", Location::WorkingDir);
    EXPECT_FALSE(std::filesystem::exists(dir / "copy/h.txt"));

    // The start values differ, so the equalities below can hold only if the call writes to them.
    // For a file made a moment ago all three times come out the same and lie within a minute of
    // now.
    time_t a = 1, b = 2, c = 3;
    FileSystem::GetTimes(dir / "made/f.txt", a, b, c);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b, c);
    EXPECT_NEAR(static_cast<double>(a), static_cast<double>(time(nullptr)), 60.0);
    time_t untouched = 7;
    // For a missing file the arguments keep what they held, so a caller must give them a value
    // beforehand.
    FileSystem::GetTimes(dir / "nothing", untouched, untouched, untouched);
    EXPECT_EQ(untouched, 7);

    EXPECT_TRUE(FileSystem::IsLocal(dir / "made/f.txt", Location::WorkingDir));
    EXPECT_FALSE(FileSystem::IsLocal(dir / "nothing", Location::WorkingDir));
    FileSystem::GrantAllUsersFilePermission(dir / "made/f.txt");
    // Private to its owner on this platform, never world-writable.
    EXPECT_EQ(std::filesystem::status(dir / "made/f.txt").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(FileSystemTest, PathAndTimeStampHelpers) {
    QvTest::ScratchHome home;
    const std::string stamp = FileSystem::GenDateTimeSecStr();
    ASSERT_EQ(stamp.size(), 19u) << stamp;
    for (size_t i = 0; i < stamp.size(); ++i) {
        // The expected shape is four digits, then pairs: - at 4, 7, 13 and 16 and _ at 10, which
        // reads as YYYY-MM-DD_HH-MM-SS with 19 characters. The 0 stands for any digit.
        const char expected = i == 4 || i == 7 || i == 13 || i == 16 ? '-' : i == 10 ? '_' : '0';
        if (expected == '0')
            EXPECT_TRUE(isdigit(static_cast<unsigned char>(stamp[i]))) << stamp;
        else
            EXPECT_EQ(stamp[i], expected) << stamp;
    }
    // The parent keeps its final slash, so a file name can be appended directly, and a bare name
    // has / as its parent.
    EXPECT_EQ(FileSystem::GetNativeParentPathString("file.txt"), "/");
    EXPECT_EQ(FileSystem::GetNativeParentPathString("/data/file.txt"), "/data/");
    EXPECT_EQ(FileSystem::GetNativePathString("/data/caf\xC3\xA9"), "/data/caf\xC3\xA9");

    uint8_t good[] = "/data/caf\xC3\xA9";
    EXPECT_EQ(FileSystem::GetPathFromBytes(good), "/data/caf\xC3\xA9");
    // A lone E9 byte is é in ISO 8859-1, but in UTF-8 it opens a three-byte sequence that does not
    // follow here. Such a path is refused with an empty result and a log line.
    uint8_t bad[] = "/data/caf\xE9";
    QvTest::LogRecorder log;
    EXPECT_TRUE(FileSystem::GetPathFromBytes(bad).empty());
    EXPECT_TRUE(log.Contains("UTF-8")) << log.Text();

    // Drops the UTF-8 message, so that the checks below see nothing but the output of
    // DumpSystemPaths.
    log.Clear();
    FileSystem::DumpSystemPaths();
    EXPECT_TRUE(log.Contains(std::string(74, '-')));
    EXPECT_TRUE(log.Contains("LocalAppData: " + (Home() / "LocalAppData").string()));
    EXPECT_TRUE(log.Contains("Temp: "));
}

TEST(FileSystemTest, CStreamsOpenThroughTheSearch) {
    QvTest::ScratchDir dir;
    QvTest::WriteFileBytes(dir / "stream.txt", "streamed");
    FileSystem::AddResourcesSearchPath(dir.Path());
    // The name is relative and its file lies in the search folder, so the stream can open only if
    // the stream functions look names up as FileSystem resources.
    void* stream = KZ::FileHandleOpenStream("stream.txt", "r");
    ASSERT_NE(stream, nullptr);
    // Eight bytes go into sixteen zeroed ones, so a terminator follows the text for EXPECT_STREQ.
    char buffer[16] = {};
    EXPECT_EQ(KZ::FileHandleReadStream(buffer, 1, 8, stream), 8u);
    EXPECT_STREQ(buffer, "streamed");
    EXPECT_EQ(KZ::FileHandleCloseStream(stream), 0);
}
