#include "projectfileio/metadataarchive.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <map>
#include <optional>

#include "dbtestsupport.h"
#include "kzframework/kzfilesystem/kzzipreader.h"
#include "kzframework/kzfilesystem/kzzipwriter.h"
#include "support/expectassertion.h"

namespace {

namespace fs = std::filesystem;
using ProjectIO::DBAccessor;
using ProjectIO::MetadataArchive;
using ProjectIO::MetadataOrigin;
using QvTest::ReadFileBytes;
using QvTest::WriteFileBytes;

using QvTest::AllKeys;

std::vector<std::string> FileNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The output of a shell command, or nullopt when it could not run or failed.
std::optional<std::string> RunCommand(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string output;
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, count);
    return pclose(pipe) == 0 ? std::optional<std::string>(output) : std::nullopt;
}

bool HaveTool(const char* tool) { return RunCommand(std::string("command -v ") + tool + " >/dev/null 2>&1").has_value(); }

// A project folder F holding N.qvm and a working-folder root standing in for the local
// application data folder; dialogs of the reports are answered without blocking.
class MetadataArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(m_project); }

    MetadataArchive Archive(const std::string& name = "N") const {
        return MetadataArchive(MetadataArchive::WorkingFolderFor(m_root, m_project, name),
                               MetadataArchive::ArchivePathFor(m_project, name));
    }
    // A closed project with an archive holding the given keys; answers the archive bytes.
    std::string MakeArchive(const std::map<std::string, std::string>& keys, const std::string& name = "N") {
        DBAccessor db;
        const MetadataArchive archive = Archive(name);
        EXPECT_TRUE(archive.Create(db));
        for (const auto& [key, value] : keys) db.Put(key, value);
        EXPECT_TRUE(archive.Close(db));
        return ReadFileBytes(archive.GetArchivePath());
    }

    QvTest::ScratchDir m_dir;
    fs::path m_root = m_dir / "localappdata";
    fs::path m_project = m_dir / "projects" / "N";
    QvTest::DialogScript m_dialogs;
};

TEST_F(MetadataArchiveTest, CloseArchivesTheFolderAndReopenLeavesABackup) {
    const MetadataArchive archive = Archive();
    DBAccessor db;
    ASSERT_TRUE(archive.Create(db));
    EXPECT_EQ(AllKeys(db), (std::map<std::string, std::string>{{"::dirs::default", std::string("\7\0\0\0default", 11)}}));
    db.Put("default::countingPoints::1", "p1");
    db.Close();
    ASSERT_TRUE(archive.Open(db));  // the folder as it is
    db.Close();
    const std::vector<std::string> files = FileNames(archive.GetWorkingFolder());
    ASSERT_TRUE(archive.Close(db));
    EXPECT_FALSE(fs::exists(archive.GetWorkingFolder()));
    ASSERT_TRUE(fs::is_regular_file(m_project / "N.qvm"));
    EXPECT_FALSE(fs::exists(m_project / "N.bak"));
    EXPECT_EQ(FileNames(m_project), (std::vector<std::string>{"N.qvm"}));  // no temporary left

    // Ordinary zip tools read it: one entry per database file, by bare name.
    if (HaveTool("unzip")) {  // python's zipfile when unzip is missing
        const auto listing = RunCommand("unzip -Z1 '" + (m_project / "N.qvm").string() + "'");
        ASSERT_TRUE(listing.has_value());
        std::string expected;
        for (const auto& name : files) expected += name + "\n";
        EXPECT_EQ(*listing, expected);
        EXPECT_TRUE(RunCommand("unzip -tq '" + (m_project / "N.qvm").string() + "' >/dev/null").has_value());
    } else if (HaveTool("python3")) {
        EXPECT_TRUE(RunCommand("python3 -c \"import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                               "sys.exit(z.testzip() is not None or not any(n.startswith('MANIFEST-') for n in "
                               "z.namelist()))\" '" + (m_project / "N.qvm").string() + "'")
                        .has_value());
    }

    // Reopening restores the folder and keeps a backup equal to the archive.
    ASSERT_TRUE(archive.Open(db));
    std::string value;
    ASSERT_TRUE(db.Get("default::countingPoints::1", value));
    EXPECT_EQ(value, "p1");
    EXPECT_EQ(ReadFileBytes(m_project / "N.bak"), ReadFileBytes(m_project / "N.qvm"));
    ASSERT_TRUE(archive.Close(db));
    EXPECT_TRUE(m_dialogs.Requests().empty());
}

TEST_F(MetadataArchiveTest, FolderLeftByACrashIsUsedBeforeTheArchive) {
    const std::string older = MakeArchive({{"k", "archived"}});
    const MetadataArchive archive = Archive();
    DBAccessor db;
    ASSERT_TRUE(archive.Open(db));
    db.Put("k", "newer");
    db.Close();  // the process ends here without archiving

    DBAccessor reopened;
    ASSERT_TRUE(archive.Open(reopened));
    std::string value;
    ASSERT_TRUE(reopened.Get("k", value));
    EXPECT_EQ(value, "newer");
    EXPECT_EQ(ReadFileBytes(archive.GetArchivePath()), older);  // untouched until closing
    ASSERT_TRUE(archive.Close(reopened));
    ASSERT_TRUE(archive.Open(reopened));
    ASSERT_TRUE(reopened.Get("k", value));
    EXPECT_EQ(value, "newer");
}

TEST_F(MetadataArchiveTest, DamagedArchiveRestoresFromTheBackup) {
    MakeArchive({{"k", "v1"}});
    DBAccessor db;
    const MetadataArchive archive = Archive();
    ASSERT_TRUE(archive.Open(db));  // writes the backup
    ASSERT_TRUE(archive.Close(db));
    const std::string good = ReadFileBytes(m_project / "N.qvm");
    const std::string damaged = good.substr(0, good.size() / 2);
    WriteFileBytes(m_project / "N.qvm", damaged);

    QvTest::LogRecorder log;
    ASSERT_TRUE(archive.Open(db));
    std::string value;
    ASSERT_TRUE(db.Get("k", value));
    EXPECT_EQ(value, "v1");
    EXPECT_TRUE(log.Contains("not a valid zip archive")) << log.Text();
    EXPECT_TRUE(log.Contains("restored from the backup"));
    // The damaged archive is kept, not overwritten by the next close.
    EXPECT_EQ(ReadFileBytes(m_project / "N.qvm.damaged"), damaged);
    ASSERT_TRUE(archive.Close(db));
    EXPECT_EQ(ReadFileBytes(m_project / "N.qvm.damaged"), damaged);
}

// Archives that must never be used, with no backup to fall back on: each is reported,
// kept aside, and the project opens on a fresh database.
TEST_F(MetadataArchiveTest, BadArchivesAreReportedAndKept) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    const std::string good = MakeArchive({{"k", "v"}}, "Good");
    // A zip whose entry climbs out of the folder: written with a safe name, then renamed in place.
    const fs::path climbing = m_dir / "climbing.zip";
    {
        KZ::ZipWriter writer(climbing);
        writer.AddDirectory("ab/");
        std::string bytes = "escaped";
        writer.AddFile("ab/CURRENT", KZ::FileHandle(new KZ::MemoryFile(bytes.data(), bytes.size()), {}), 8);
        ASSERT_TRUE(writer.Finish());
    }
    std::string climbingBytes = ReadFileBytes(climbing);
    for (size_t at; (at = climbingBytes.find("ab/")) != std::string::npos;) climbingBytes.replace(at, 3, "../");
    // A valid zip that is not a database.
    const fs::path notDb = m_dir / "notdb.zip";
    {
        KZ::ZipWriter writer(notDb);
        std::string bytes = "hello";
        writer.AddFile("readme.txt", KZ::FileHandle(new KZ::MemoryFile(bytes.data(), bytes.size()), {}), 8);
        ASSERT_TRUE(writer.Finish());
    }

    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"truncated", good.substr(0, good.size() - 30), "not a valid zip archive"},
        {"empty", "", "not a valid zip archive"},
        {"garbage", std::string(4096, '\x5a'), "not a valid zip archive"},
        {"central directory cut", good.substr(0, good.size() - 5), "not a valid zip archive"},
        {"entry named ../CURRENT", climbingBytes, "outside its folder"},
        {"zip without a database", ReadFileBytes(notDb), "which is no database file"},
    };
    for (const auto& [name, bytes, reason] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(m_project);
        fs::create_directories(m_project);
        WriteFileBytes(m_project / "N.qvm", bytes);
        QvTest::LogRecorder log;
        DBAccessor db;
        const MetadataArchive archive = Archive();
        MetadataOrigin origin = MetadataOrigin::Unknown;
        ASSERT_TRUE(archive.Open(db, &origin));
        // "::dirs::default" and the note that the metadata was lost, which every later opening reports.
        EXPECT_EQ(AllKeys(db).size(), 2u);
        EXPECT_EQ(origin, MetadataOrigin::Lost);
        EXPECT_FALSE(db.GetString(ProjectIO::k_metadataLostKey).empty());
        EXPECT_TRUE(log.Contains(reason)) << log.Text();
        EXPECT_TRUE(log.Contains("No valid .qvm or .bak files found to initialize project database."));
        EXPECT_EQ(ReadFileBytes(m_project / "N.qvm.damaged"), bytes);
        EXPECT_FALSE(fs::exists(m_project / "CURRENT"));
        EXPECT_FALSE(fs::exists(m_root / "CURRENT"));
        ASSERT_TRUE(archive.Close(db));
    }
}

TEST_F(MetadataArchiveTest, FailedArchivingKeepsTheOldArchiveBackupAndFolder) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    MakeArchive({{"k", "v1"}});
    const MetadataArchive archive = Archive();
    DBAccessor db;
    ASSERT_TRUE(archive.Open(db));
    db.Put("k", "v2");
    const std::string oldArchive = ReadFileBytes(m_project / "N.qvm");
    const std::string oldBackup = ReadFileBytes(m_project / "N.bak");

    // A file of the folder that cannot be read stops the archive.
    fs::create_symlink(m_dir / "nowhere", archive.GetWorkingFolder() / "broken");
    QvTest::LogRecorder log;
    EXPECT_FALSE(archive.Close(db));
    EXPECT_TRUE(log.Contains("Can not create zip file!.")) << log.Text();
    EXPECT_TRUE(log.Contains("was not archived"));
    EXPECT_EQ(ReadFileBytes(m_project / "N.qvm"), oldArchive);
    EXPECT_EQ(ReadFileBytes(m_project / "N.bak"), oldBackup);
    EXPECT_EQ(FileNames(m_project), (std::vector<std::string>{"N.bak", "N.qvm"}));
    ASSERT_TRUE(fs::is_directory(archive.GetWorkingFolder()));

    // The next open uses the folder with the newest data.
    fs::remove(archive.GetWorkingFolder() / "broken");
    ASSERT_TRUE(archive.Open(db));
    std::string value;
    ASSERT_TRUE(db.Get("k", value));
    EXPECT_EQ(value, "v2");
    ASSERT_TRUE(archive.Close(db));
}

TEST_F(MetadataArchiveTest, UnwritableProjectFolderKeepsTheWorkingFolder) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    // Write-protection does not stop root, so the folder is also taken away entirely.
    const bool root = geteuid() == 0;
    const MetadataArchive archive = Archive();
    DBAccessor db;
    ASSERT_TRUE(archive.Create(db));
    db.Put("k", "v");
    if (root)
        fs::remove_all(m_project);
    else
        fs::permissions(m_project, fs::perms::owner_read | fs::perms::owner_exec);
    QvTest::LogRecorder log;
    EXPECT_FALSE(archive.Close(db));
    EXPECT_TRUE(log.Contains("Can not create zip file!.")) << log.Text();
    ASSERT_TRUE(fs::is_directory(archive.GetWorkingFolder()));
    if (!root) fs::permissions(m_project, fs::perms::owner_all);
    fs::create_directories(m_project);
    ASSERT_TRUE(archive.Open(db));
    std::string value;
    EXPECT_TRUE(db.Get("k", value));
    ASSERT_TRUE(archive.Close(db));
    EXPECT_TRUE(fs::is_regular_file(m_project / "N.qvm"));
}

TEST_F(MetadataArchiveTest, SameNameInTwoFoldersNeverShareADatabase) {
    const fs::path otherProject = m_dir / "elsewhere" / "N";
    fs::create_directories(otherProject);
    const MetadataArchive first = Archive();
    const MetadataArchive second(MetadataArchive::WorkingFolderFor(m_root, otherProject, "N"),
                                 MetadataArchive::ArchivePathFor(otherProject, "N"));
    EXPECT_NE(first.GetWorkingFolder(), second.GetWorkingFolder());
    EXPECT_EQ(first.GetWorkingFolder().filename().string().rfind(".N_meta-", 0), 0u);
    // Another spelling of the same location is the same project.
    EXPECT_EQ(MetadataArchive::WorkingFolderFor(m_root, m_project / ".." / "N", "N"), first.GetWorkingFolder());

    DBAccessor a, b;
    ASSERT_TRUE(first.Create(a));
    ASSERT_TRUE(second.Create(b));  // both open at once
    a.Put("k", "first");
    b.Put("k", "second");
    ASSERT_TRUE(first.Close(a));
    ASSERT_TRUE(second.Close(b));
    ASSERT_TRUE(first.Open(a));
    std::string value;
    ASSERT_TRUE(a.Get("k", value));
    EXPECT_EQ(value, "first");
    ASSERT_TRUE(first.Close(a));
}

std::string Value(const DBAccessor& db, const std::string& key) {
    std::string value;
    return db.Get(key, value) ? value : std::string("(missing)");
}

// Reading works on a private copy: the archive, the backup and the shared working folder
// stay byte for byte as they were, whatever the copy's owner writes.
TEST_F(MetadataArchiveTest, CopyForReadingChangesNothingBesideTheProject) {
    const std::string bytes = MakeArchive({{"k", "v"}});
    const MetadataArchive archive = Archive();
    for (int round = 0; round < 2; ++round) {
        DBAccessor db;
        MetadataOrigin origin = MetadataOrigin::Unknown;
        const fs::path copy = m_root / "reader";
        ASSERT_TRUE(archive.OpenCopy(db, copy, &origin));
        EXPECT_EQ(origin, MetadataOrigin::Archive);
        EXPECT_EQ(Value(db, "k"), "v");
        db.Put("k", "changed by a reader");
        MetadataArchive::CloseCopy(db);
        EXPECT_FALSE(fs::exists(copy));
    }
    EXPECT_EQ(ReadFileBytes(m_project / "N.qvm"), bytes);
    EXPECT_EQ(FileNames(m_project), std::vector<std::string>{"N.qvm"});
    EXPECT_FALSE(fs::exists(archive.GetWorkingFolder()));

    // A damaged archive without a backup is reported as lost, and still nothing changes.
    WriteFileBytes(m_project / "N.qvm", "damaged");
    DBAccessor db;
    MetadataOrigin origin = MetadataOrigin::Unknown;
    ASSERT_TRUE(archive.OpenCopy(db, m_root / "reader", &origin));
    EXPECT_EQ(origin, MetadataOrigin::Lost);
    MetadataArchive::CloseCopy(db);
    EXPECT_EQ(FileNames(m_project), std::vector<std::string>{"N.qvm"});
}

// Folders that killed runs left while restoring or copying are removed by the next opening
// of either kind; those of a process still running are not.
TEST_F(MetadataArchiveTest, LeftoversOfKilledRunsAreRemovedAndLiveOnesKept) {
    MakeArchive({{"k", "v"}});
    const MetadataArchive archive = Archive();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);  // its id now names no process
    const fs::path working = archive.GetWorkingFolder();
    auto beside = [&](const std::string& suffix) { return working.parent_path() / (working.filename().string() + suffix); };
    const std::string dead = std::to_string(child), alive = std::to_string(getpid());
    for (const bool copy : {false, true}) {
        const fs::path leftovers[] = {beside(".restoring-" + dead + "-0"), beside("-reading-" + dead + "-0")};
        const fs::path live[] = {beside(".restoring-" + alive + "-99"), beside("-reading-" + alive + "-99")};
        for (const fs::path& folder : leftovers) fs::create_directories(folder / "sub");
        for (const fs::path& folder : live) fs::create_directories(folder);
        DBAccessor db;
        if (copy) {
            ASSERT_TRUE(archive.OpenCopy(db, archive.MakeCopyFolderName(), nullptr));
            MetadataArchive::CloseCopy(db);
        } else {
            ASSERT_TRUE(archive.Open(db));
            ASSERT_TRUE(archive.Close(db));
        }
        EXPECT_FALSE(fs::exists(leftovers[0])) << copy;
        if (copy) {
            EXPECT_FALSE(fs::exists(leftovers[1]));
        }
        for (const fs::path& folder : live) EXPECT_TRUE(fs::is_directory(folder)) << folder;
        for (const fs::path& folder : live) fs::remove_all(folder);
        for (const fs::path& folder : leftovers) fs::remove_all(folder);
    }
}

// A working folder another owner holds open is neither opened nor set aside.
TEST_F(MetadataArchiveTest, FolderInUseIsRefusedAndLeftAlone) {
    MakeArchive({{"k", "v"}});
    const MetadataArchive archive = Archive();
    DBAccessor first;
    ASSERT_TRUE(archive.Open(first));
    DBAccessor second;
    QvTest::LogRecorder log;
    EXPECT_FALSE(archive.Open(second));
    EXPECT_TRUE(log.Contains("in use by another program")) << log.Text();
    EXPECT_EQ(Value(first, "k"), "v");
    EXPECT_EQ(FileNames(m_project), (std::vector<std::string>{"N.bak", "N.qvm"}));
    ASSERT_TRUE(archive.Close(first));
}

// Processes that open and close one project's metadata at the same time take turns: none
// sets anything aside and the keys survive.
TEST_F(MetadataArchiveTest, ConcurrentOpeningsInSeveralProcessesDamageNothing) {
    MakeArchive({{"k", "v"}});
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const MetadataArchive archive = Archive();
            DBAccessor db;
            bool ok = true;
            if (i % 2) {
                ok = archive.OpenCopy(db, m_root / ("reader" + std::to_string(i)), nullptr) && Value(db, "k") == "v";
                MetadataArchive::CloseCopy(db);
            } else if (archive.Open(db)) {
                ok = Value(db, "k") == "v" && archive.Close(db);
            }  // else refused while another process held it: that is allowed
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (const std::string& name : FileNames(m_project)) {
        EXPECT_EQ(name.find("damaged"), std::string::npos) << name;
        EXPECT_EQ(name.find("unusable"), std::string::npos) << name;
    }
    DBAccessor db;
    MetadataOrigin origin = MetadataOrigin::Unknown;
    ASSERT_TRUE(Archive().Open(db, &origin));
    EXPECT_EQ(Value(db, "k"), "v");
    EXPECT_NE(origin, MetadataOrigin::Lost);
    EXPECT_TRUE(Archive().Close(db));
}

}  // namespace

// A value larger than LevelDB's write buffer is archived once, in a table: the close flushes
// the log first, so the archive holds no copy of it in a log and the next opening replays none.
TEST_F(MetadataArchiveTest, ALargeValueIsArchivedOnceAndReadsBack) {
    std::string large(9u << 20, '\0');
    uint32_t state = 7;
    for (char& c : large) {
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    {
        const MetadataArchive archive = Archive();
        DBAccessor db;
        ASSERT_TRUE(archive.Create(db));
        ASSERT_TRUE(db.Put("default::meshes::large", large));
        ASSERT_TRUE(db.Put("default::meshMeta::large", "counts"));
        ASSERT_TRUE(archive.Close(db));
    }
    KZ::ZipReader zip(KZ::OpenDiskFile(Archive().GetArchivePath(), KZ::IFile::FILE_READ), "");
    ASSERT_TRUE(zip.IsValid());
    uint64_t stored = 0;
    for (const KZ::ZipFileEntry& entry : zip.GetEntries()) {
        stored += entry.uncompressedSize;
        if (entry.filename.size() > 4 && entry.filename.compare(entry.filename.size() - 4, 4, ".log") == 0) {
            EXPECT_LT(entry.uncompressedSize, 1u << 20) << entry.filename << " still holds the value";
        }
    }
    EXPECT_LT(stored, large.size() + (1u << 20)) << "the value is in the archive more than once";

    const MetadataArchive archive = Archive();
    DBAccessor db;
    ASSERT_TRUE(archive.Open(db));
    std::string back;
    ASSERT_TRUE(db.Get("default::meshes::large", back));
    EXPECT_TRUE(back == large);
    ASSERT_TRUE(db.Get("default::meshMeta::large", back));
    EXPECT_EQ(back, "counts");
    EXPECT_TRUE(archive.Close(db));
}
