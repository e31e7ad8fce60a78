/*
 * Exercises creating, replacing, opening, locking and finishing projects against real files in a
 * scratch folder. Most tests build a one-block project through the fixture, snapshot its bytes,
 * run an operation and compare, then reopen it and read the voxel size to learn which project lies
 * there. A refused creation still yields a handle, so refusals are recognised by the log text and
 * by a container file that does not exist. Dropping a handle is a step in itself: it closes the
 * project and can complete a pending replacement, so the inner scopes decide the order of events.
 * Where a second process matters, the tests fork one.
 */
#include "projectfileio/projectio.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "projectfileio/metadataarchive.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "support/testsupport.h"
#include "support/openedproject.h"

namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so every test starts with its own scratch
// folder and the name "brain" can be used again and again without one test meeting another's
// files.
class ProjectIOTest : public ::testing::Test {
protected:
    // A project with one block, closed again; its voxel size tells it from another.
    void MakeProject(const fs::path& folder, const std::string& name, float voxelSize = 1.0f) {
        // The handle is local, so the project closes when this function returns. If a project of
        // that name already exists, that is also when the new one takes its place, as no Finish()
        // is called here.
        ProjectIO::Project p = QvTest::CreatedOrRefused(ProjectIO::CreateProject(folder, name));
        Fill(p, voxelSize);
    }
    // Leaves the conversion open: FinilizeConversion() is not called, which is what the "stopped
    // half-way" and killed-process cases need. An ASSERT that fails here returns from this
    // function only, and the caller carries on.
    static void AddOneBlock(ProjectIO::Project& p) {
        p.Init(ProjectIO::UINT8, ProjectIO::SingleChannel, glm::ivec3(4), 1, 0);
        // Matches what Init() announced: 4 x 4 x 4 voxels in a single 8-bit channel, so the one
        // block is the whole volume.
        Raster block = Raster::ConstructEmpty(Raster::R8, glm::ivec3(4));
        MemoryReservation reservation = p.GetReserver().MakeReservation(1024);
        ASSERT_TRUE(p.AddBlock(block, 0, 0, reservation, false).IsOk());
    }
    // A complete conversion, in order: layout and block, then the voxel size, then the finalising
    // call that separates a valid project from a half-made one.
    static void Fill(ProjectIO::Project& p, float voxelSize) {
        AddOneBlock(p);
        p.SetVoxelSize(glm::vec3(voxelSize));
        p.FinilizeConversion();
    }
    // Every file of a folder (and below it) with its bytes.
    static std::map<std::string, std::string> Contents(const fs::path& folder) {
        // Keys are paths relative to the folder, and the map sorts them, so two snapshots compare
        // equal whatever order the directory is listed in. Only regular files are recorded; an
        // empty subfolder would not show.
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = QvTest::ReadFileBytes(entry.path());
        return files;
    }
    // What a replacement leaves beside the target once it is over: nothing.
    void ExpectNoStaging(const std::string& name) {
        // For "brain" these are ".brain.creating" and ".brain.lock". Both are looked for directly
        // in m_dir, so this check suits only projects created there.
        EXPECT_FALSE(fs::exists(m_dir / ("." + name + ".creating")));
        EXPECT_FALSE(fs::exists(m_dir / ("." + name + ".lock")));
    }
    static float VoxelSizeOf(const fs::path& project) {
        // Opened read-only so that measuring does not alter what the next comparison sees. The
        // answer -1 stands for "does not open or is not valid" and cannot be mistaken for a real
        // size, as the tests use positive ones. One axis is enough because Fill() sets all three
        // alike.
        ProjectIO::Project p = QvTest::OpenProjectLogged(project, ProjectIO::OpenMode::ReadOnly);
        return p.IsEmpty() || p.GetStatus() != ProjectIO::PS_VALID ? -1.0f : p.GetVoxelSize().x;
    }

    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
};

// While alive, no file of the process may grow past `bytes`: a write beyond fails with EFBIG,
// as on a full disk, whoever runs the test (root writes through permissions, not through this).
class FileSizeLimit {
public:
    // The default action of SIGXFSZ ends the process; only with the signal ignored does the write
    // return EFBIG. It is ignored before the limit drops, so there is no moment in which a write
    // could kill the test.
    explicit FileSizeLimit(rlim_t bytes) : m_handler(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Reverse order of the constructor: the old limit comes back first, and only then the old
    // signal handling.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    // A copy would restore the limit when it is destroyed, ending the restriction while the first
    // object still counts on it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_handler)(int);
};

// The parent passed to CreateProject is "keep" itself, so joining it with "", "." or "../keep"
// leads back to the folder that holds data.bin. If such a name were accepted, the replacement
// would hit that file, which is why its bytes are checked after each name.
TEST_F(ProjectIOTest, NamesMustBeOnePlainComponentAndRefusedNamesDeleteNothing) {
    const fs::path folder = m_dir / "projects";
    fs::create_directories(folder / "keep");
    QvTest::WriteFileBytes(folder / "keep" / "data.bin", "precious");
    // "x\\y" is a single backslash between two letters. Linux allows it in a file name, yet it is
    // refused like a separator.
    for (const std::string name : {"", ".", "..", "a/b", "/abs", "../keep", "keep/..", "x\\y"}) {
        std::string reason;
        EXPECT_FALSE(ProjectIO::IsPlainProjectName(name, &reason)) << name;
        EXPECT_FALSE(reason.empty());
        // Created before the call, since it has to be listening when the refusal is logged.
        QvTest::LogRecorder log;
        ProjectIO::Project p = QvTest::CreatedOrRefused(ProjectIO::CreateProject(folder / "keep", name));
        EXPECT_TRUE(log.Contains("refused")) << name;
        EXPECT_FALSE(fs::exists(p.GetPathToQvgFile())) << name;
        EXPECT_EQ(QvTest::ReadFileBytes(folder / "keep" / "data.bin"), "precious") << name;
    }
    // Dots are refused only when they form the whole name: "..hidden" starts with two but does not
    // mean the parent folder.
    for (const std::string name : {"brain", "brain.v2", "..hidden", "a b"}) EXPECT_TRUE(ProjectIO::IsPlainProjectName(name)) << name;
}

// The project's own files (brain.*) go with it; a user's other files in its folder stop the
// replacement and stay, with the old project.
TEST_F(ProjectIOTest, CreateReplacesAnExistingProjectOfThatNameButNotOtherFiles) {
    MakeProject(m_dir.Path(), "brain");
    QvTest::WriteFileBytes(m_dir / "brain" / "notes.txt", "mine");
    // Read before the refused attempt, so the comparison below shows that the refusal left the old
    // container untouched.
    const std::string container = QvTest::ReadFileBytes(m_dir / "brain" / "brain.qvg");
    std::string reason;
    EXPECT_FALSE(ProjectIO::IsReplaceableProjectFolder(m_dir.Path(), "brain", &reason));
    EXPECT_NE(reason.find("\"notes.txt\""), std::string::npos) << reason;
    {
        QvTest::LogRecorder log;
        ProjectIO::Project refused = QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), "brain"));
        EXPECT_TRUE(log.Contains("notes.txt")) << log.Text();
    }
    EXPECT_EQ(QvTest::ReadFileBytes(m_dir / "brain" / "notes.txt"), "mine");
    EXPECT_EQ(QvTest::ReadFileBytes(m_dir / "brain" / "brain.qvg"), container);

    fs::remove(m_dir / "brain" / "notes.txt");
    // Written by hand, but its name makes it one of the project's own files, so unlike notes.txt
    // it does not stop the replacement. It must be gone afterwards, which shows that the folder is
    // exchanged as a whole and not merged.
    QvTest::WriteFileBytes(m_dir / "brain" / "brain.qvk", "old masks");
    // Taken after brain.qvk was added, so the comparison during the conversion covers that file as
    // well.
    const auto old = Contents(m_dir / "brain");
    {
        // Built beside the old project, which stays whole until the new one is complete.
        ProjectIO::Project p = QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), "brain"));
        EXPECT_EQ(p.GetPathToQvgFile(), m_dir / ".brain.creating" / "brain" / "brain.qvg");
        Fill(p, 3.0f);
        EXPECT_EQ(Contents(m_dir / "brain"), old);
        // Called while the handle is still alive, to get the answer whether the new project took
        // its place; dropping the handle would give none.
        EXPECT_TRUE(p.Finish());
    }
    EXPECT_FALSE(fs::exists(m_dir / "brain" / "brain.qvk"));
    EXPECT_EQ(VoxelSizeOf(m_dir / "brain"), 3.0f);
    ExpectNoStaging("brain");
    // An empty folder has nothing to keep: the project is made in it at once.
    fs::create_directories(m_dir / "empty");
    // No staging here: the container lies at its final path as soon as the project is created.
    ProjectIO::Project p = QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), "empty"));
    EXPECT_EQ(p.GetPathToQvgFile(), m_dir / "empty" / "empty.qvg");
    EXPECT_TRUE(fs::exists(m_dir / "empty" / "empty.qvg"));
}

// A replacement that does not finish (never converted, stopped half-way, a conversion that
// failed, a process killed while it converts) throws the new project away: the old project
// is byte for byte what it was, opens, and a later replacement still works.
TEST_F(ProjectIOTest, AReplacementThatDoesNotFinishKeepsTheOldProject) {
    MakeProject(m_dir.Path(), "brain", 2.0f);
    const auto old = Contents(m_dir / "brain");
    // Each entry pairs a label for failure messages with what happens between creation and
    // Finish(). All run in turn on the same old project, so they also show that one abandoned
    // replacement does not block the next.
    const std::vector<std::pair<std::string, std::function<void(ProjectIO::Project&)>>> cases = {
        {"never converted", [](ProjectIO::Project&) {}},
        {"stopped half-way", [](ProjectIO::Project& p) { AddOneBlock(p); }},
        {"conversion failed",
         [](ProjectIO::Project& p) {
             // The conversion is complete here, so only the failure recorded under
             // k_conversionFailureKey can make Finish() answer false. The size 5 would betray a
             // wrong replacement, as the old project has 2.
             Fill(p, 5.0f);
             p.GetDBAccessor().PutString(ProjectIO::k_conversionFailureKey, "a plane could not be read");
         }},
    };
    for (const auto& [what, convert] : cases) {
        // Declared outside the inner scope so that it also catches what is logged while the handle
        // is being destroyed.
        QvTest::LogRecorder log;
        {
            ProjectIO::Project p = QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), "brain"));
            // Without this, a creation that was refused outright would make Finish() fail too, and
            // the case would prove nothing.
            ASSERT_TRUE(fs::exists(p.GetPathToQvgFile())) << what;
            convert(p);
            EXPECT_FALSE(p.Finish()) << what;
        }
        EXPECT_TRUE(log.Contains("was kept as it was")) << what << ": " << log.Text();
        EXPECT_EQ(Contents(m_dir / "brain"), old) << what;
        EXPECT_EQ(VoxelSizeOf(m_dir / "brain"), 2.0f) << what;
        ExpectNoStaging("brain");
    }
    // Killed while it converts: the staging folder stays behind, the old project whole.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ProjectIO::Project p = QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), "brain"));
        AddOneBlock(p);
        // _exit() runs no destructors, so the staging folder is left as a kill would leave it, and
        // the child does not delete the scratch folder the parent still uses. The exit code is the
        // only result that reaches the parent: 0 means the staged container really existed.
        _exit(fs::exists(p.GetPathToQvgFile()) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(fs::exists(m_dir / ".brain.creating" / "brain" / "brain.qvg"));
    EXPECT_EQ(Contents(m_dir / "brain"), old);
    EXPECT_EQ(VoxelSizeOf(m_dir / "brain"), 2.0f);
    // Has to get past the staging folder left by the dead child; the checks below then expect the
    // new size and no leftovers.
    MakeProject(m_dir.Path(), "brain", 4.0f);
    EXPECT_EQ(VoxelSizeOf(m_dir / "brain"), 4.0f);
    ExpectNoStaging("brain");
}

// One replacement at a time, and never of a project that is open: both are refused before
// anything changes.
TEST_F(ProjectIOTest, AReplacementIsRefusedWhileTheTargetIsBusy) {
    MakeProject(m_dir.Path(), "brain", 2.0f);
    const auto old = Contents(m_dir / "brain");
    {
        // Stays unfinished until the end of this scope, so the second attempt meets a replacement
        // in progress.
        ProjectIO::Project first = QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), "brain"));
        ASSERT_TRUE(fs::exists(first.GetPathToQvgFile()));
        // Started after the first creation, so the text looked for can only come from the later
        // calls.
        QvTest::LogRecorder log;
        ProjectIO::Project second = QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), "brain"));
        EXPECT_FALSE(fs::exists(second.GetPathToQvgFile()));
        EXPECT_TRUE(log.Contains("another run is creating")) << log.Text();
        EXPECT_EQ(Contents(m_dir / "brain"), old);
        // Filled after the second attempt was turned away, which shows that the refusal did not
        // disturb the first. Locals are destroyed in reverse order, so `first` goes last, and its
        // destruction puts the size 3 in place without a call to Finish().
        Fill(first, 3.0f);
    }
    EXPECT_EQ(VoxelSizeOf(m_dir / "brain"), 3.0f);
    {
        // Held open during the attempt below. The size must still be 3 afterwards.
        ProjectIO::Project open = QvTest::OpenProjectLogged(m_dir / "brain");
        ASSERT_FALSE(open.IsEmpty());
        QvTest::LogRecorder log;
        ProjectIO::Project p = QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), "brain"));
        EXPECT_FALSE(fs::exists(p.GetPathToQvgFile()));
        EXPECT_TRUE(log.Contains("it is open")) << log.Text();
    }
    EXPECT_EQ(VoxelSizeOf(m_dir / "brain"), 3.0f);
    ExpectNoStaging("brain");
}

// Only a project (or an empty folder) of that name is replaced; a folder of other files or
// a plain file is refused and stays exactly as it was.
TEST_F(ProjectIOTest, CreateRefusesToReplaceWhatIsNotAProject) {
    fs::create_directories(m_dir / "documents");
    QvTest::WriteFileBytes(m_dir / "documents" / "letter.txt", "dear");
    QvTest::WriteFileBytes(m_dir / "plain", "a file");
    for (const std::string name : {"documents", "plain"}) {
        std::string reason;
        // The query and the creation are checked separately: the first has to explain itself
        // through the reason, the second has to refuse by itself and log it.
        EXPECT_FALSE(ProjectIO::IsReplaceableProjectFolder(m_dir.Path(), name, &reason)) << name;
        QvTest::LogRecorder log;
        ProjectIO::Project p = QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), name));
        EXPECT_TRUE(log.Contains("refused")) << log.Text();
        EXPECT_FALSE(fs::exists(p.GetPathToQvgFile())) << name;
    }
    EXPECT_EQ(QvTest::ReadFileBytes(m_dir / "documents" / "letter.txt"), "dear");
    EXPECT_EQ(QvTest::ReadFileBytes(m_dir / "plain"), "a file");
    fs::create_directories(m_dir / "empty");
    // The reason argument may be left out. A name with nothing behind it counts as replaceable,
    // just like an empty folder.
    EXPECT_TRUE(ProjectIO::IsReplaceableProjectFolder(m_dir.Path(), "empty"));
    EXPECT_TRUE(ProjectIO::IsReplaceableProjectFolder(m_dir.Path(), "absent"));
}

// Opening for reading changes no byte of the project, writes nothing back on closing (even
// after a metadata change, which stays private), and reports where the metadata came from.
TEST_F(ProjectIOTest, ReadOnlyOpeningChangesNothingOnDisk) {
    MakeProject(m_dir.Path(), "brain");
    {
        // Opened in the default mode, so the size 2 is written back when the scope ends. The
        // snapshot below therefore holds a project that has been changed and closed once.
        ProjectIO::Project p = QvTest::OpenProjectLogged(m_dir / "brain");
        ASSERT_FALSE(p.IsEmpty());
        p.SetVoxelSize(glm::vec3(2.0f));
    }
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::directory_iterator(m_dir / "brain"))
        before[entry.path().filename().string()] = QvTest::ReadFileBytes(entry.path());
    // The second round is the real test of the first: had the private size 9 been written back on
    // closing, this round would not read 2 again.
    for (int i = 0; i < 2; ++i) {
        ProjectIO::Project p = QvTest::OpenProjectLogged(m_dir / "brain", ProjectIO::OpenMode::ReadOnly);
        ASSERT_FALSE(p.IsEmpty());
        EXPECT_EQ(p.GetStatus(), ProjectIO::PS_VALID);
        EXPECT_EQ(p.GetMetadataOrigin(), ProjectIO::MetadataOrigin::Archive);
        EXPECT_EQ(p.GetVoxelSize(), glm::vec3(2.0f));
        MemoryReservation reservation = p.GetReserver().MakeReservation(1024);
        // Adding a block is refused on a read-only handle, even with a valid raster and
        // reservation.
        EXPECT_FALSE(p.AddBlock(Raster::ConstructEmpty(Raster::R8, glm::ivec3(4)), 0, 0, reservation, false).IsOk());
        p.SetVoxelSize(glm::vec3(9.0f));
    }
    std::map<std::string, std::string> after;
    for (const auto& entry : fs::directory_iterator(m_dir / "brain"))
        after[entry.path().filename().string()] = QvTest::ReadFileBytes(entry.path());
    EXPECT_EQ(after, before);
    // One more opening, because nothing inside the loop looks at what its last round left behind.
    ProjectIO::Project p = QvTest::OpenProjectLogged(m_dir / "brain", ProjectIO::OpenMode::ReadOnly);
    EXPECT_EQ(p.GetVoxelSize(), glm::vec3(2.0f));
}

// A project the user may only read opens for reading.
TEST_F(ProjectIOTest, ProjectWithoutWritePermissionOpensForReading) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    MakeProject(m_dir.Path(), "brain");
    const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    for (const auto& entry : fs::directory_iterator(m_dir / "brain")) fs::permissions(entry.path(), readOnly);
    // The folder comes after its files. It keeps the execute bit, without which no file in it
    // could be reached by name, but loses the write bit, so nothing can be created beside the
    // container either.
    fs::permissions(m_dir / "brain", readOnly | fs::perms::owner_exec);
    {
        ProjectIO::Project p = QvTest::OpenProjectLogged(m_dir / "brain", ProjectIO::OpenMode::ReadOnly);
        ASSERT_FALSE(p.IsEmpty());
        EXPECT_EQ(p.GetStatus(), ProjectIO::PS_VALID);
        EXPECT_EQ(p.GetMetadataOrigin(), ProjectIO::MetadataOrigin::Archive);
    }
    // Entries can be removed only from a folder that is writable, so the scratch folder could not
    // be deleted without this.
    fs::permissions(m_dir / "brain", fs::perms::owner_all);
}

// Paths are bytes: names that are not UTF-8, or are UTF-8 under the C locale, work.
TEST_F(ProjectIOTest, AnyFileNameWorksWhateverTheLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because the string setlocale() returns may be overwritten by the next call.
    const std::string saved = previous ? previous : "C";
    for (const char* locale : {"C", "C.UTF-8"}) {
        // A locale the machine does not have gives null and is skipped.
        if (!std::setlocale(LC_ALL, locale)) continue;
        // The first name is valid UTF-8 (C3 A4 is one letter); in the second, E9 stands alone,
        // which is not. A hex escape swallows every hex digit after it, so a letter from a to f
        // placed right behind one would change the byte.
        for (const std::string name : {"br\xC3\xA4in", "lat\xE9n"}) {
            // The locale is part of the folder name, which keeps the two rounds apart. The test
            // does not create this folder; CreateProject has to.
            const fs::path folder = m_dir / ("f\xC3\xB6lder " + std::string(locale));
            MakeProject(folder, name);
            ProjectIO::Project p = QvTest::OpenProjectLogged(folder / name);
            ASSERT_FALSE(p.IsEmpty()) << name;
            EXPECT_EQ(p.GetProjectName(), name);
            p.SetVoxelSize(glm::vec3(3.0f));
            // Closed before the next opening, so that the size is read back from disk and not
            // through a handle still in use.
            p.Close();
            ProjectIO::Project again = QvTest::OpenProjectLogged(folder / name / (name + ".qvg"), ProjectIO::OpenMode::ReadOnly);
            ASSERT_FALSE(again.IsEmpty());
            EXPECT_EQ(again.GetVoxelSize(), glm::vec3(3.0f));
        }
    }
    // The locale belongs to the whole process and would otherwise carry over into later tests.
    std::setlocale(LC_ALL, saved.c_str());
}

// A path ending in .qvg or .ims is resolved by its spelling: "data" is never created. A folder is
// searched instead: "other" holds one container, so the project is called "scan" after it, while
// "two" holds a.qvg and b.qvg, has no single answer and is refused. The content "x" shows that
// resolving does not depend on a real container.
TEST_F(ProjectIOTest, ResolvesContainersAndFolders) {
    struct Case {
        fs::path path;
        bool ok;
        fs::path folder;
        std::string name;
        bool imaris;
    };
    fs::create_directories(m_dir / "brain");
    QvTest::WriteFileBytes(m_dir / "brain" / "brain.qvg", "x");
    fs::create_directories(m_dir / "other");
    QvTest::WriteFileBytes(m_dir / "other" / "scan.qvg", "x");
    fs::create_directories(m_dir / "two");
    QvTest::WriteFileBytes(m_dir / "two" / "a.qvg", "x");
    QvTest::WriteFileBytes(m_dir / "two" / "b.qvg", "x");
    const Case cases[] = {
        {m_dir / "data" / "brain.qvg", true, m_dir / "data", "brain", false},
        {m_dir / "data" / "brain.ims", true, m_dir / "data", "brain", true},
        {m_dir / "brain", true, m_dir / "brain", "brain", false},
        {m_dir / "other", true, m_dir / "other", "scan", false},
        {m_dir / "two", false, {}, {}, false},
        {m_dir / "brain" / "brain.QVG", false, {}, {}, false},  // case-sensitive, and no such folder
    };
    for (const Case& c : cases) {
        fs::path folder;
        std::string name;
        // Starts as true so that a resolver which never sets it fails the cases that expect false.
        bool imaris = true;
        ASSERT_EQ(ProjectIO::ResolveProjectPath(c.path, folder, name, imaris), c.ok) << c.path;
        if (!c.ok) continue;
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(imaris, c.imaris);
    }
}

// Handle `a` lives through the loop and keeps the implementation in use, so each other spelling
// must find that same object: the container file, a detour through "..", a symbolic link and a "."
// in the middle.
TEST_F(ProjectIOTest, EverySpellingOfOneProjectSharesOneImplementation) {
    MakeProject(m_dir.Path(), "brain");
    fs::create_directories(m_dir / "elsewhere");
    fs::create_directory_symlink(m_dir / "brain", m_dir / "link");
    ProjectIO::Project a = QvTest::OpenProjectLogged(m_dir / "brain");
    ASSERT_FALSE(a.IsEmpty());
    EXPECT_EQ(a.GetStatus(), ProjectIO::PS_VALID);
    for (const fs::path& spelling : {m_dir / "brain" / "brain.qvg", m_dir / "elsewhere" / ".." / "brain",
                                    m_dir / "link" / "brain.qvg", m_dir / "brain" / "." / "brain.qvg"}) {
        ProjectIO::Project b = QvTest::OpenProjectLogged(spelling);
        EXPECT_EQ(b.GetImpl(), a.GetImpl()) << spelling;
    }
    // Once every handle is gone the next open makes a new implementation.
    std::weak_ptr<ProjectIO::ProjectImplInterface> first = a.GetImpl();
    // Assigning an empty handle gives up the last one. That `first` has then expired shows that
    // nothing else owns the implementation.
    a = ProjectIO::Project(std::shared_ptr<ProjectIO::ProjectImplInterface>());
    ASSERT_TRUE(first.expired());
    ProjectIO::Project again = QvTest::OpenProjectLogged(m_dir / "brain" / "brain.qvg");
    EXPECT_EQ(again.GetStatus(), ProjectIO::PS_VALID);
}

TEST_F(ProjectIOTest, RecognisesProjectFilesByTheirMagic) {
    MakeProject(m_dir.Path(), "brain");
    fs::create_directories(m_dir / "fake");
    // The right name with the wrong content: the extension alone does not make a project file.
    QvTest::WriteFileBytes(m_dir / "fake" / "fake.qvg", "nope");
    EXPECT_TRUE(ProjectIO::IsAProjectFile(m_dir / "brain"));
    EXPECT_TRUE(ProjectIO::IsAProjectFile(m_dir / "brain" / "brain.qvg"));
    EXPECT_FALSE(ProjectIO::IsAProjectFile(m_dir / "fake"));
    EXPECT_FALSE(ProjectIO::IsAProjectFile(m_dir / "missing.qvg"));
    EXPECT_TRUE(QvTest::OpenProjectLogged(m_dir / "missing.txt").IsEmpty());
}

// Looks at the database's LOCK file from another process: whether anyone holds it.
bool HeldSeenFromAnotherProcess(const fs::path& lockFile) {
    // F_GETLK never reports locks of the process that asks, and a forked child does not inherit
    // its parent's record locks, so the child sees them as foreign.
    const pid_t child = fork();
    if (child == 0) {
        const int fd = ::open(lockFile.c_str(), O_RDWR);
        struct flock probe = {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        // If the lock could be granted, the kernel sets l_type to F_UNLCK; otherwise it describes
        // the lock in the way. A file that cannot be opened counts as not held. The zeroed l_len
        // makes the probe reach to the end of the file.
        const bool held = fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        _exit(held ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST_F(ProjectIOTest, OpenElsewhereTestKeepsThisProcessesDatabaseLock) {
    MakeProject(m_dir.Path(), "brain");
    const fs::path lockFile = ProjectIO::MetadataArchive::WorkingFolderFor(m_dir / "brain", "brain") / "LOCK";

    EXPECT_FALSE(ProjectIO::WasProjectFileOpened(m_dir / "brain"));
    ProjectIO::Project p = QvTest::OpenProjectLogged(m_dir / "brain");
    ASSERT_TRUE(fs::exists(lockFile));
    EXPECT_TRUE(HeldSeenFromAnotherProcess(lockFile));
    // POSIX drops all record locks a process has on a file as soon as it closes any descriptor of
    // that file. Opening and closing LOCK just to look would thus give up the database's own lock,
    // so the question is repeated and the lock then checked from outside.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ProjectIO::WasProjectFileOpened(m_dir / "brain" / "brain.qvg"));
    // Asking must not have released the lock this process holds.
    EXPECT_TRUE(HeldSeenFromAnotherProcess(lockFile));

    // Held by another process only: that process's lock is seen.
    p = ProjectIO::Project(std::shared_ptr<ProjectIO::ProjectImplInterface>());
    // Serves as a handshake: the parent blocks in read() until the child has tried to take the
    // lock, so no waiting time has to be guessed.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Closing the project may have removed the working folder; create_directories accepts either
    // state.
    fs::create_directories(lockFile.parent_path());
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0644);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const char ok = (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0) ? 1 : 0;
        (void)!write(ready[1], &ok, 1);
        // The lock lasts as long as the process, so the child sleeps here until it is killed.
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 1);
    EXPECT_TRUE(ProjectIO::WasProjectFileOpened(m_dir / "brain"));
    kill(holder, SIGKILL);
    // Waits until the holder is really gone; its lock goes with it, and the next check must no
    // longer see one.
    waitpid(holder, nullptr, 0);
    EXPECT_FALSE(ProjectIO::WasProjectFileOpened(m_dir / "brain"));
    close(ready[0]);
    close(ready[1]);
}

// A finish whose metadata archive cannot be written answers which archive, why and where the
// metadata stays, to every holder of the store; the archive and its backup are as they were,
// no temporary file is left, and the next opening reads the metadata from that folder.
TEST_F(ProjectIOTest, AnArchiveThatCannotBeWrittenFailsTheFinishAndLosesNothing) {
    MakeProject(m_dir.Path(), "brain");
    const fs::path project = m_dir / "brain";
    const fs::path archive = project / "brain.qvm";
    const fs::path folder = ProjectIO::MetadataArchive::WorkingFolderFor(project, "brain");
    ProjectIO::Project p = QvTest::OpenProjectLogged(project);
    ASSERT_FALSE(p.IsEmpty());
    // A change that exists only in the metadata, so finding "kept" later proves that nothing was
    // lost on the way.
    ASSERT_TRUE(p.CreateLabel(p.GetCurrentExperiment(), "kept"));
    const std::string oldArchive = QvTest::ReadFileBytes(archive);
    const std::string oldBackup = QvTest::ReadFileBytes(project / "brain.bak");
    // A second handle to the same store, used below to ask for the result again.
    ProjectIO::Project holder = p;
    KZ::Status finished;
    {
        QvTest::LogRecorder log;
        // Applies to every file the process writes, so it is confined to this scope and lifted
        // before the results are examined.
        const FileSizeLimit limit(64);
        finished = p.FinishFiles();
        EXPECT_TRUE(log.Contains("The metadata of " + archive.string() + " was not archived; it stays in " +
                                 folder.string()))
            << log.Text();
    }
    ASSERT_FALSE(finished.IsOk());
    EXPECT_EQ(finished.GetCode(), KZ::Status::Code::IOError);
    const std::string& message = finished.GetMessage();
    // rfind() with position 0 can match only at the very start, so this tests a prefix.
    EXPECT_EQ(message.rfind("The metadata of " + archive.string() + " was not archived: ", 0), 0u) << message;
    EXPECT_NE(message.find(std::strerror(EFBIG)), std::string::npos) << message;
    EXPECT_NE(message.find("; it stays in " + folder.string()), std::string::npos) << message;
    // The limit is gone by now, so a fresh attempt could succeed; the same message shows that the
    // first result is remembered.
    EXPECT_EQ(holder.FinishFiles().GetMessage(), message);  // later finishes answer the same
    EXPECT_EQ(QvTest::ReadFileBytes(archive), oldArchive);
    EXPECT_EQ(QvTest::ReadFileBytes(project / "brain.bak"), oldBackup);
    for (const auto& entry : fs::directory_iterator(project))
        EXPECT_EQ(entry.path().string().find(".writing"), std::string::npos) << entry.path();
    ASSERT_TRUE(fs::is_directory(folder));

    // This opening finds the metadata in the working folder. Its finish runs without the limit, so
    // it can write the archive and then remove the folder.
    ProjectIO::Project again = QvTest::OpenProjectLogged(project);
    ASSERT_FALSE(again.IsEmpty());
    EXPECT_EQ(again.GetMetadataOrigin(), ProjectIO::MetadataOrigin::WorkingFolder);
    EXPECT_EQ(again.GetLabels(again.GetCurrentExperiment()), std::vector<std::string>{"kept"});
    EXPECT_TRUE(again.FinishFiles().IsOk());
    EXPECT_FALSE(fs::exists(folder));
    // Reads the label once more, now from the archive, which shows that it moved there before the
    // working folder disappeared.
    ProjectIO::Project reread = QvTest::OpenProjectLogged(project, ProjectIO::OpenMode::ReadOnly);
    EXPECT_EQ(reread.GetMetadataOrigin(), ProjectIO::MetadataOrigin::Archive);
    EXPECT_EQ(reread.GetLabels(reread.GetCurrentExperiment()), std::vector<std::string>{"kept"});
}

}  // namespace
