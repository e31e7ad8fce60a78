// Fetching and loading molecules: a loopback server stands in for the structure archive.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "meshes/molecules/moleculardownloader.h"
#include "meshes/molecules/moleculefile.h"
#include "meshes/molecules/moleculefixtures.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzkeys.h"
#include "support/expectassertion.h"
#include "support/fakehttpserver.h"
#include "support/testsupport.h"
#include "support/webtestsupport.h"

namespace {

using namespace std::chrono_literals;
using namespace MoleculeFixtures;
using KZ::FileSystem;
using KZ::Location;

// Two atoms of one alanine, the count that the cached molecule is later checked against.
std::string SmallPDB() {
    return AtomRow(1, " N  ", "ALA", 'A', 1, "N") + "\n" + AtomRow(2, " CA ", "ALA", 'A', 1, "C") + "\nEND\n";
}

// A PDB text large enough that its parse can be caught running.
std::string LargePDB(int atoms) {
    // The remainders keep the numbers within the format's columns: serials run from 1 to 99999 (i
    // = 99998 gives 99999, i = 99999 gives 1 again) and residue numbers from 0 to 9998. Without
    // them 400000 atoms would overflow the five-digit serial and the four-digit residue number.
    std::string text;
    text.reserve(size_t(atoms) * 81);
    for (int i = 1; i <= atoms; ++i) text += AtomRow(i % 99999 + 1, " CA ", "ALA", 'A', i % 9999, "C") + "\n";
    return text;
}

// Points the archive address at a test server for the length of a scope and resets it at the end,
// also when an ASSERT leaves the test early. The tests give a base that ends in a slash, so the
// file name can follow directly, as in /download/PROTEIN.pdb.
class ArchiveAddress {
public:
    explicit ArchiveAddress(const std::string& base) { KZ::Keys::Set(KZ::Keys::Id::StructureArchiveAddress, base); }
    ~ArchiveAddress() { KZ::Keys::Reset(KZ::Keys::Id::StructureArchiveAddress); }
};

// Paths are compared exactly, so only an upper-case id finds its file. The other answers are three
// ways to fail: a 200 with no body, a 200 whose body the parser refuses, and a 404 for whatever
// else is asked.
QvTest::FakeResponse Archive(const QvTest::FakeRequest& request) {
    if (request.path == "/download/PROTEIN.pdb")
        return QvTest::FakeResponse{200, {{"Content-Type", "chemical/x-pdb"}}, SmallPDB()};
    if (request.path == "/download/EMPTY.pdb") return QvTest::FakeResponse{200, {}, ""};
    if (request.path == "/download/BROKEN.pdb") return QvTest::FakeResponse{200, {}, "ATOM  short line\n"};
    return QvTest::FakeResponse{404, {}, "not found"};
}

// Keeps only the notifications, in the order they came, so that dialogs of other kinds do not
// disturb the counts.
std::vector<std::string> Texts(const QvTest::DialogScript& dialogs) {
    std::vector<std::string> texts;
    for (const auto& request : dialogs.Requests())
        if (request.kind == Platform::DialogKind::Notification) texts.push_back(request.text);
    return texts;
}

// DownloadPDB returns only when the file is fetched, parsed and cached, so everything can be
// checked straight after the call. The id is given in lower case, while the request, the document
// and the cache file all carry the upper-case name.
TEST(MolecularDownloader, AnAnswerOf200IsParsedAndCachedUnderTheUpperCaseId) {
    QvTest::ScratchHome home;
    QvTest::FakeHttpServer server(Archive);
    ArchiveAddress address(server.BaseURL() + "/download/");
    MolecularDownloader downloader(QvTest::StartTestRequestService(), TestDictionary());
    EXPECT_EQ(downloader.GetParsingPercentage(), 0);
    EXPECT_EQ(downloader.GetState(), MolecularDownloader::Idle);
    ASSERT_TRUE(downloader.DownloadPDB("protein"));
    EXPECT_EQ(downloader.GetState(), MolecularDownloader::Done);
    // The download figure reads 0 after a finished run while the parsing figure stays at 100, so
    // the state, not the download percentage, tells that the work is done.
    EXPECT_EQ(downloader.GetDownloadPercentage(), 0);
    EXPECT_EQ(downloader.GetParsingPercentage(), 100);
    // This has to stop the test on failure, because the next line takes the first request without
    // looking whether there is one.
    ASSERT_EQ(server.RequestCount(), 1);
    EXPECT_EQ(server.Requests()[0].path, "/download/PROTEIN.pdb");
    EXPECT_TRUE(FileSystem::IsFile("PROTEIN.pdb", Location::Documents));
    ASSERT_TRUE(FileSystem::IsFile("PROTEIN.bin", Location::ProgramData));
    EXPECT_EQ(downloader.GetCacheFilePath(), FileSystem::GetAbsolutePath("PROTEIN.bin", Location::ProgramData).string());
    Molecule cached;
    ASSERT_TRUE(LoadMoleculeCache(downloader.GetCacheFilePath(), cached));
    EXPECT_EQ(cached.AtomCount(), 2u);

    // The cache answers any case of the id without a request.
    MolecularDownloader again(QvTest::StartTestRequestService(), TestDictionary());
    EXPECT_TRUE(again.DownloadPDB("Protein"));
    EXPECT_EQ(again.GetState(), MolecularDownloader::Done);
    EXPECT_EQ(server.RequestCount(), 1);
}

TEST(MolecularDownloader, FailedDownloadsNotifyAndRemoveOnlyTheirOwnFiles) {
    QvTest::ScratchHome home;
    QvTest::FakeHttpServer server(Archive);
    ArchiveAddress address(server.BaseURL() + "/download/");
    // A file of the user's with the downloaded name stays.
    FileSystem::OpenFile("MISSING.pdb", KZ::IFile::FILE_WRITE, Location::Documents).WriteString("mine");
    // Each id fails at a different stage. "missing" gets a 404; "EMPTY" gets a 200 without
    // content, which still counts as a failed download and so names status 200; "BROKEN" is
    // downloaded and then fails in the parser, whose own message is shown instead.
    const struct Case {
        const char* id;
        const char* notification;  // null: none
    } cases[] = {{"missing", "Failed to download MISSING.pdb Response: 404"},
                 {"EMPTY", "Failed to download EMPTY.pdb Response: 200"},
                 {"BROKEN", "ATOM record has invalid line length on line 1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QvTest::DialogScript dialogs;
        MolecularDownloader downloader(QvTest::StartTestRequestService(), TestDictionary());
        EXPECT_FALSE(downloader.DownloadPDB(c.id));
        EXPECT_EQ(downloader.GetState(), MolecularDownloader::Failed);
        const auto texts = Texts(dialogs);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(c.notification), std::string::npos) << texts[0];
    }
    EXPECT_EQ(QvTest::ReadFileBytes(FileSystem::GetAbsolutePath("MISSING.pdb", Location::Documents)), "mine");
    // MISSING.pdb is left out because the user's own file of that name must survive. The .part
    // names are checked as well, so that no partly written download stays behind either.
    for (const char* name : {"EMPTY.pdb", "BROKEN.pdb", "EMPTY.pdb.part", "BROKEN.pdb.part"})
        EXPECT_FALSE(FileSystem::IsFile(name, Location::Documents)) << name;
    for (const char* name : {"MISSING.bin", "EMPTY.bin", "BROKEN.bin"})
        EXPECT_FALSE(FileSystem::IsFile(name, Location::ProgramData)) << name;
}

// Without any HTTP answer there is no status to report, and the download fails silently, unlike
// the 404 and the empty 200 above.
TEST(MolecularDownloader, ARefusedConnectionFailsWithoutANotification) {
    QvTest::ScratchHome home;
    int port = 0;
    {
        // A port that was just free: nothing listens there now.
        QvTest::FakeHttpServer closed(Archive);
        port = closed.Port();
    }
    ArchiveAddress address("http://127.0.0.1:" + std::to_string(port) + "/download/");
    QvTest::DialogScript dialogs;
    MolecularDownloader downloader(QvTest::StartTestRequestService(), TestDictionary());
    EXPECT_FALSE(downloader.DownloadPDB("1abc"));
    EXPECT_EQ(downloader.GetState(), MolecularDownloader::Failed);
    // Checks all requests, not just the notifications, so a dialog of any kind would fail the
    // test.
    EXPECT_TRUE(dialogs.Requests().empty());
    EXPECT_FALSE(FileSystem::IsFile("1ABC.pdb", Location::Documents));
}

// An id becomes part of both a URL and a file name, so separators, dots, blanks and bytes outside
// ASCII are refused, and so is an empty id. Each refusal shows one dialog and comes before any
// request, as the server's count of 0 confirms.
TEST(MolecularDownloader, IdsAreLettersAndDigitsOnly) {
    QvTest::ScratchHome home;
    QvTest::FakeHttpServer server(Archive);
    ArchiveAddress address(server.BaseURL() + "/download/");
    for (const char* id : {"", "../PROTEIN", "pro tein", "1abc.pdb", "a/b", "\xc3\xa9t"}) {
        QvTest::DialogScript dialogs;
        MolecularDownloader downloader(QvTest::StartTestRequestService(), TestDictionary());
        EXPECT_FALSE(downloader.DownloadPDB(id)) << id;
        EXPECT_EQ(downloader.GetState(), MolecularDownloader::Failed);
        EXPECT_EQ(dialogs.Requests().size(), 1u);
    }
    EXPECT_EQ(server.RequestCount(), 0);
}

// A damaged cache is no reason to fail: the user gets one notification, the file is fetched again,
// and the cache is replaced by one that loads.
TEST(MolecularDownloader, ADamagedCacheIsFetchedAgain) {
    QvTest::ScratchHome home;
    QvTest::FakeHttpServer server(Archive);
    ArchiveAddress address(server.BaseURL() + "/download/");
    FileSystem::OpenFile("PROTEIN.bin", KZ::IFile::FILE_WRITE, Location::ProgramData).WriteString("\x01\0\0\0garbage");
    QvTest::DialogScript dialogs;
    QvTest::ExpectAssertion reports;
    MolecularDownloader downloader(QvTest::StartTestRequestService(), TestDictionary());
    EXPECT_TRUE(downloader.DownloadPDB("PROTEIN"));
    EXPECT_EQ(server.RequestCount(), 1);
    const auto texts = Texts(dialogs);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("is damaged"), std::string::npos);
    Molecule cached;
    EXPECT_TRUE(LoadMoleculeCache(downloader.GetCacheFilePath(), cached));
}

TEST(MolecularDownloader, CancelEndsAWaitingDownload) {
    QvTest::ScratchHome home;
    QvTest::FakeHttpServer server(QvTest::FakeHttpServer::SilentHandler(), 5, 30s);
    ArchiveAddress address(server.BaseURL() + "/download/");
    MolecularDownloader downloader(QvTest::StartTestRequestService(), TestDictionary());
    // DownloadPDB blocks, so it runs on a second thread. The future is declared after the
    // downloader and the server and is therefore destroyed first; the destructor of a std::async
    // future waits for its thread, so the call cannot outlive what it uses, even when an ASSERT
    // ends the test.
    auto call = std::async(std::launch::async, [&downloader] { return downloader.DownloadPDB("SLOW"); });
    // Cancelling before the request has reached the server would test a download that had not
    // begun to wait.
    ASSERT_TRUE(server.WaitForRequests(1, 5s));
    EXPECT_EQ(downloader.GetState(), MolecularDownloader::Downloading);
    const auto start = std::chrono::steady_clock::now();
    downloader.Cancel();
    // Must hold before get() below, which would otherwise block for as long as the download does.
    ASSERT_EQ(call.wait_for(2s), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_FALSE(call.get());
    EXPECT_EQ(downloader.GetState(), MolecularDownloader::Cancelled);
    EXPECT_FALSE(FileSystem::IsFile("SLOW.pdb", Location::Documents));
    EXPECT_FALSE(FileSystem::IsFile("SLOW.bin", Location::ProgramData));
}

TEST(MolecularDownloader, LocalFilesChooseTheirReaderByTheExtension) {
    QvTest::ScratchHome home;
    QvTest::ScratchDir dir;
    // The smallest table that is enough here: nine columns and one row of nine values, a single
    // nitrogen of an alanine.
    QvTest::WriteFileBytes(dir / "protein.cif",
                           "data_P\nloop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
                           "_atom_site.auth_comp_id\n_atom_site.auth_seq_id\n_atom_site.label_asym_id\n"
                           "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n1 N N ALA 1 A 0 0 0\n");
    QvTest::WriteFileBytes(dir / "small.PDB", SmallPDB());
    QvTest::WriteFileBytes(dir / "small.pdb", SmallPDB());
    MolecularDownloader downloader(QvTest::StartTestRequestService(), TestDictionary());
    EXPECT_TRUE(downloader.LoadPDB((dir / "protein.cif").string()));
    EXPECT_EQ(downloader.GetState(), MolecularDownloader::Done);
    // The cache takes its name from the file's name without the extension, in upper case, so
    // protein.cif becomes PROTEIN.bin just as a download of that id would.
    EXPECT_TRUE(FileSystem::IsFile("PROTEIN.bin", Location::ProgramData));
    EXPECT_TRUE(downloader.LoadPDB((dir / "small.pdb").string()));
    EXPECT_TRUE(FileSystem::IsFile("SMALL.bin", Location::ProgramData));
    // Created after the two good loads, so it counts one dialog for each failure below: the
    // extension is matched by case, which makes small.PDB unknown, and absent.pdb does not exist.
    QvTest::DialogScript dialogs;
    EXPECT_FALSE(downloader.LoadPDB((dir / "small.PDB").string()));
    EXPECT_EQ(downloader.GetState(), MolecularDownloader::Failed);
    EXPECT_FALSE(downloader.LoadPDB((dir / "absent.pdb").string()));
    EXPECT_EQ(dialogs.Requests().size(), 2u);
}

TEST(MolecularDownloader, CancelFromAnotherThreadEndsAParsePromptly) {
    QvTest::ScratchHome home;
    QvTest::ScratchDir dir;
    QvTest::WriteFileBytes(dir / "large.pdb", LargePDB(400000));
    MolecularDownloader downloader(QvTest::StartTestRequestService(), TestDictionary());
    auto call = std::async(std::launch::async, [&] { return downloader.LoadPDB((dir / "large.pdb").string()); });
    // Waits until the parse has visibly begun. The second condition ends the wait at once if the
    // call has already returned, for instance after a failure, rather than using up the ten
    // seconds.
    ASSERT_TRUE(QvTest::WaitFor([&] { return downloader.GetParsingPercentage() > 0 || call.wait_for(0s) == std::future_status::ready; }, 10s));
    downloader.Cancel();
    // The clock starts once Cancel has returned, so the 500 ms limit covers only the time the
    // parse takes to notice and stop.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(call.wait_for(5s), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    // A parse that won the race returns true, and then there is nothing to check about cancelling.
    // get() may be called only once on a future, so its result is used right here.
    if (call.get()) GTEST_SKIP() << "the parse finished before the cancel reached it";
    EXPECT_EQ(downloader.GetState(), MolecularDownloader::Cancelled);
    EXPECT_FALSE(FileSystem::IsFile("LARGE.bin", Location::ProgramData));
}

}  // namespace
