// Molecules through the exports: a small PDB file loaded, a structure fetched from a loopback
// archive, a stalled fetch cancelled from another thread, and ids that would leave the cache
// folder refused before any request.
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "meshes/molecules/moleculefixtures.h"
#include "hostfixture.h"
#include "kzframework/kzkeys.h"
#include "support/fakehttpserver.h"
#include "support/webtestsupport.h"

namespace {

using namespace std::chrono_literals;

// Two atoms of one alanine.
const std::string k_smallPDB = MoleculeFixtures::AtomRow(1, " N  ", "ALA", 'A', 1, "N") + "\n" +
                               MoleculeFixtures::AtomRow(2, " CA ", "ALA", 'A', 1, "C") + "\nEND\n";

// The numbers GetState is compared with in these tests; the gap at 2 is a value they do not name.
enum State { Idle = 0, Downloading = 1, Loaded = 3, Failed = 4, Cancelled = 5 };

class MoleculeExportsTest : public FolderExportHost {
protected:
    MoleculeExportsTest() : FolderExportHost("moleculeexports_") {}
    void SetUp() override {
        // The base fixture comes first because the tests build their paths on its folder; the home
        // and the request service are in place before a downloader is made.
        FolderExportHost::SetUp();
        UseOwnHome();
        QvTest::StartTestRequestService();
    }
    void TearDown() override {
        // The tests point this address at a server that lives only as long as the test body, so it
        // is put back before the next test can use it.
        KZ::Keys::Reset(KZ::Keys::Id::StructureArchiveAddress);
        FolderExportHost::TearDown();
    }
};

TEST_F(MoleculeExportsTest, LoadsASmallFileAndRefusesNullTexts) {
    const std::string file = (m_folder / "small.pdb").string();
    std::ofstream(file) << k_smallPDB;
    void* downloader = CSharp_new_MolecularDownloader();
    EXPECT_EQ(CSharp_MolecularDownloader_GetParsingPercentage(downloader), 0);
    EXPECT_FALSE(CSharp_MolecularDownloader_DownloadPDB(downloader, nullptr));
    // A null text is the host's mistake: it is reported and returns false, and no load begins, so
    // the state is still Idle below.
    EXPECT_EQ(TakeReportLines(), std::vector<std::string>{"null: null string"});
    EXPECT_FALSE(CSharp_MolecularDownloader_LoadPDB(downloader, nullptr));
    EXPECT_EQ(TakeReportLines(), std::vector<std::string>{"null: null string"});
    EXPECT_EQ(CSharp_MolecularDownloader_GetState(downloader), Idle);
    ASSERT_TRUE(CSharp_MolecularDownloader_LoadPDB(downloader, const_cast<char*>(file.c_str())));
    EXPECT_EQ(CSharp_MolecularDownloader_GetState(downloader), Loaded);
    EXPECT_EQ(CSharp_MolecularDownloader_GetParsingPercentage(downloader), 100);
    // A file with a cut atom record fails.
    const std::string text = (m_folder / "text.pdb").string();
    std::ofstream(text) << "ATOM  short line\n";
    // The same downloader goes from Loaded to Failed, so its state describes the latest load. Bad
    // file contents are answered by the result and the state alone, without a report.
    EXPECT_FALSE(CSharp_MolecularDownloader_LoadPDB(downloader, const_cast<char*>(text.c_str())));
    EXPECT_EQ(CSharp_MolecularDownloader_GetState(downloader), Failed);
    EXPECT_TRUE(TakeReports().empty());
    CSharp_delete_MolecularDownloader(downloader);
}

TEST_F(MoleculeExportsTest, FetchesFromTheArchiveAndRefusesIdsThatLeaveTheCache) {
    QvTest::FakeHttpServer server([](const QvTest::FakeRequest& request) {
        // The test asks for "small", so this path matches only if the id is put in upper case and
        // given the ending ".pdb". Any other path gets a 404.
        if (request.path == "/files/SMALL.pdb") return QvTest::FakeResponse{200, {}, k_smallPDB};
        return QvTest::FakeResponse{404, {}, "not found"};
    });
    KZ::Keys::Set(KZ::Keys::Id::StructureArchiveAddress, server.BaseURL() + "/files/");
    void* downloader = CSharp_new_MolecularDownloader();
    // Each id is refused for its characters: a step to the parent folder, a separator, the parent
    // folder alone, and a space.
    for (const char* id : {"../SMALL", "a/b", "..", "SM ALL"}) {
        EXPECT_FALSE(CSharp_MolecularDownloader_DownloadPDB(downloader, const_cast<char*>(id))) << id;
    }
    // The count of 0 proves that the ids were refused locally; a 404 would have returned false
    // just the same.
    EXPECT_EQ(server.RequestCount(), 0);
    ASSERT_TRUE(CSharp_MolecularDownloader_DownloadPDB(downloader, const_cast<char*>("small")));
    EXPECT_EQ(CSharp_MolecularDownloader_GetState(downloader), Loaded);
    EXPECT_EQ(server.RequestCount(), 1);
    // This id is well formed, so the request does go out, and the 404 is what turns the state to
    // Failed.
    EXPECT_FALSE(CSharp_MolecularDownloader_DownloadPDB(downloader, const_cast<char*>("missing")));
    EXPECT_EQ(CSharp_MolecularDownloader_GetState(downloader), Failed);
    EXPECT_TRUE(TakeReports().empty());
    CSharp_delete_MolecularDownloader(downloader);
}

// The archive never answers: Cancel from this thread ends the fetch blocked in another at once,
// as cancelled (not failed); the next fetch starts afresh.
TEST_F(MoleculeExportsTest, CancelFromAnotherThreadEndsAStalledFetch) {
    QvTest::FakeHttpServer server(QvTest::FakeHttpServer::SilentHandler());
    KZ::Keys::Set(KZ::Keys::Id::StructureArchiveAddress, server.BaseURL() + "/files/");
    void* downloader = CSharp_new_MolecularDownloader();
    // -1 means that the call has not returned; afterwards it holds 0 or 1.
    std::atomic<int> result{-1};
    // DownloadPDB blocks until the fetch ends, so it needs a thread of its own. The references it
    // captures stay valid because the thread is joined before the test leaves this scope.
    std::thread fetch([&] { result = CSharp_MolecularDownloader_DownloadPDB(downloader, const_cast<char*>("stall")) ? 1 : 0; });
    // Waiting until the request has reached the server makes sure that Cancel meets a fetch in
    // progress, and not one that has yet to start.
    ASSERT_TRUE(server.WaitForRequests(1, 5s));
    EXPECT_EQ(CSharp_MolecularDownloader_GetState(downloader), Downloading);
    const auto start = std::chrono::steady_clock::now();
    CSharp_MolecularDownloader_Cancel(downloader);
    fetch.join();
    // Measured from before Cancel until after the join, so the limit covers the blocked call's
    // return and not just the Cancel call.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(CSharp_MolecularDownloader_GetState(downloader), Cancelled);
    // A later fetch that fails on its own is a failure again, not a cancel.
    EXPECT_FALSE(CSharp_MolecularDownloader_DownloadPDB(downloader, const_cast<char*>("a/b")));
    // The id "a/b" is refused before any request, so the silent server cannot hold up this second
    // call.
    EXPECT_EQ(CSharp_MolecularDownloader_GetState(downloader), Failed);
    CSharp_delete_MolecularDownloader(downloader);
}

}  // namespace
