/*
 * Drives VaultraRelay uploads against one loopback server that plays both the upload-address
 * service and the object store. For the thumbnail, if there is one, and then for the project file,
 * HandleUpload asks the service for an address and PUTs the bytes there. It returns a front-end
 * address built from the results, or an empty string with the reason in GetLastError. The tests
 * inspect the recorded requests, unpack the uploaded zip from memory and search the local app data
 * folder for leftover temporaries. The address keys are shared by the whole process, so whatever
 * sets them also resets them.
 */
#include "vaultra/vaultrarelay.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kzframework/kzcommon.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzfilesystem/kzzipreader.h"
#include "kzframework/kzkeys.h"
#include "support/expectassertion.h"
#include "support/fakehttpserver.h"
#include "support/testsupport.h"
#include "support/webtestsupport.h"

namespace fs = std::filesystem;
using QvTest::FakeHttpServer;
using QvTest::FakeRequest;
using QvTest::FakeResponse;

namespace {

// Encodes by length, so binary bytes in a thumbnail pass through intact.
std::string B64(const std::string& text) {
    return Base64Encode(reinterpret_cast<const unsigned char*>(text.data()), unsigned(text.size()));
}

// The upload-address service and the object store on one loopback server: the address
// service's answer for each request is chosen by `addressAnswer`, the store's by `storeStatus`.
class FakeVaultra {
public:
    // The handler captures `this`, so the object must stay where it was built. The server starts
    // first because its base URL, port included, is needed for the upload key.
    FakeVaultra()
        : m_server([this](const FakeRequest& request) { return Answer(request); }) {
        KZ::Keys::Set(KZ::Keys::Id::VaultraUploadAddress, m_server.BaseURL() + "/svc");
        // This base ends in a slash while AddressForms uses one without; both must give a single
        // slash before "upload".
        KZ::Keys::Set(KZ::Keys::Id::VaultraFrontEndAddress, "http://front.example/");
        QvTest::StartTestRequestService();
    }
    ~FakeVaultra() {
        m_server.Stop();
        KZ::Keys::Reset(KZ::Keys::Id::VaultraUploadAddress);
        KZ::Keys::Reset(KZ::Keys::Id::VaultraFrontEndAddress);
    }

    std::string Base() const { return m_server.BaseURL(); }
    std::vector<FakeRequest> Requests() const { return m_server.Requests(); }
    // Keeps the order of arrival. The thumbnail is sent before the project file, so the last PUT
    // of a successful upload is the project file.
    std::vector<FakeRequest> Puts() const {
        std::vector<FakeRequest> puts;
        for (const FakeRequest& request : m_server.Requests())
            if (request.method == "PUT") puts.push_back(request);
        return puts;
    }

    // When empty, Answer gives a working store address. Change this and the store settings between
    // uploads only, since Answer reads them while one is running.
    std::function<FakeResponse(const std::string& file)> addressAnswer;
    int storeStatus = 200;
    bool storeSilent = false;

private:
    // The method alone tells the two roles apart: a PUT goes to the store, anything else to the
    // address service.
    FakeResponse Answer(const FakeRequest& request) {
        if (request.method == "PUT") {
            if (storeSilent) return FakeResponse::Acting(FakeResponse::Behaviour::Silent);
            FakeResponse response;
            response.status = storeStatus;
            return response;
        }
        // /svc/getUrlUpload/KIND/FILE/SIZE/
        const std::string prefix = "/svc/getUrlUpload/";
        if (request.path.rfind(prefix, 0) != 0) return FakeResponse::Json(404, "{}");
        // For "projects/cells.zip/123/" the kind is "projects", the rest becomes "cells.zip/123/"
        // and the file is "cells.zip". A slash must follow the kind, or the second substr would
        // start past the end and throw. The size is not looked at here.
        std::string rest = request.path.substr(prefix.size());
        const std::string kind = rest.substr(0, rest.find('/'));
        rest = rest.substr(kind.size() + 1);
        const std::string file = rest.substr(0, rest.find('/'));
        if (addressAnswer) return addressAnswer(file);
        // The query stands for the signed part of the address. It must reach the PUT, yet appear
        // neither in the log nor in the front-end address.
        return FakeResponse::Json(200, "{\"url\": \"" + m_server.BaseURL() + "/store/" + kind + "/" + file +
                                           "?X-Amz-Signature=secret&Expires=1\"}");
    }

    // Declared last, so the answer settings above exist before the server can call Answer and
    // outlive it on destruction.
    FakeHttpServer m_server;
};

// A project folder as the converter leaves it: NAME.qvg beside NAME.qvm.
fs::path MakeProject(const fs::path& folder, const std::string& name, const char* metadataExtension = ".qvm") {
    fs::create_directories(folder);
    QvTest::WriteFileBytes(folder / (name + ".qvg"), "container bytes " + name);
    // The explicit length of 9 keeps the null byte inside the text, which shows that metadata is
    // copied as binary. A null extension leaves the project without metadata.
    if (metadataExtension) QvTest::WriteFileBytes(folder / (name + metadataExtension), std::string("meta\0data", 9));
    return folder / (name + ".qvg");
}

std::vector<std::string> LeftoverTemporaries() {
    std::vector<std::string> left;
    const fs::path folder = KZ::FileSystem::GetAbsolutePath("", KZ::Location::LocalAppData);
    // With an error code, a folder that doesn't exist gives an empty list instead of an exception.
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.path().filename().string().find("ForUpload") != std::string::npos)
            left.push_back(entry.path().string());
    return left;
}

// Entries of a zip held in memory: name and stored bytes; the method of each is checked.
std::vector<std::pair<std::string, std::string>> ZipEntries(const std::string& bytes) {
    KZ::FileHandle file(std::make_shared<KZ::MemoryFile>(bytes.data(), bytes.size()), "upload.zip");
    KZ::ZipReader reader(file);
    std::vector<std::pair<std::string, std::string>> entries;
    // An unreadable archive gives no entries, so the callers' size checks fail.
    if (!reader.IsValid()) return entries;
    for (const KZ::ZipFileEntry& entry : reader.GetEntries()) {
        // Method 0 is "stored" in the zip format, so the bytes read below are the original ones.
        EXPECT_EQ(entry.header.CompressionMethod, 0) << entry.filename;
        // Zero flags mean, among other things, no encryption and no sizes deferred to a data
        // descriptor after the entry.
        EXPECT_EQ(entry.header.GeneralBitFlag, 0) << entry.filename;
        KZ::FileHandle content = reader.OpenFile(entry.filename.c_str());
        std::string data(size_t(content.GetSize()), '\0');
        if (!data.empty()) content.Read(data.data(), data.size());
        entries.push_back({entry.filename, data});
    }
    return entries;
}

// Records the progress callbacks as text in the order they arrive. The callbacks hold a pointer to
// this object, so it must stay in place while an upload runs.
struct ProgressLog {
    std::vector<std::string> events;
    VaultraRelay::RoomProgress Bar() {
        return {[this](const std::string& title) { events.push_back("open " + title); },
                [this](float) { events.push_back("update"); }, [this] { events.push_back("close"); }};
    }
};

}  // namespace

// A packed project with a thumbnail file: two PUTs with the public-read header, a stored zip of
// NAME.qvg and NAME.qvm, and exactly the front-end address; the caller's picture stays, the
// archive goes.
TEST(VaultraRelay, UploadsAPackedProjectAndFormsTheAddress) {
    QvTest::ScratchHome home;
    FakeVaultra vaultra;
    const fs::path project = MakeProject(home.Path() / "work" / "cells", "cells");
    const fs::path picture = home.Path() / "work" / "picture.png";
    QvTest::WriteFileBytes(picture, "\x89PNG picture");
    VaultraRelay relay;
    ProgressLog progress;
    relay.SetRoomManager(progress.Bar());
    QvTest::LogRecorder log;
    // The first flag says that the thumbnail argument is a file path rather than Base64 text, the
    // second that the project is to be packed into a zip.
    const std::string address =
        relay.HandleUpload("projects", "cells", picture.string(), true, true, project.string(), "Two channels");
    ASSERT_FALSE(address.empty()) << relay.GetLastError();

    const std::string thumbnailAddress = vaultra.Base() + "/store/thumbnails/picture.png";
    const std::string fileAddress = vaultra.Base() + "/store/projects/cells_ForUpload.zip";
    // The plural kind "projects" becomes "project" in the address. The two store addresses appear
    // without their query, and every part after the kind is Base64.
    EXPECT_EQ(address, "http://front.example/upload/project/" + B64(fileAddress) + "/" + B64(thumbnailAddress) + "/" +
                           B64("Two channels") + "/" + B64("cells"));

    const auto requests = vaultra.Requests();
    // Each of the two files takes an address request followed by its PUT, so the address requests
    // are at 0 and 2.
    ASSERT_EQ(requests.size(), 4u);
    // The picture has 12 bytes: one for \x89, three for PNG, one space and seven for "picture".
    EXPECT_EQ(requests[0].target, "/svc/getUrlUpload/thumbnails/picture.png/12/");
    // The archive's size isn't known in advance, so only the start is compared here; the full path
    // is checked once the PUT body gives the size.
    EXPECT_EQ(requests[2].path.rfind("/svc/getUrlUpload/projects/cells_ForUpload.zip/", 0), 0u) << requests[2].path;
    const auto puts = vaultra.Puts();
    ASSERT_EQ(puts.size(), 2u);
    for (const FakeRequest& put : puts) {
        // Looking with count first makes a missing header a failed comparison instead of an
        // exception from at().
        EXPECT_EQ(put.headers.count("x-amz-acl") ? put.headers.at("x-amz-acl") : "", "public-read");
        EXPECT_EQ(put.query, "X-Amz-Signature=secret&Expires=1");
    }
    EXPECT_EQ(puts[0].body, "\x89PNG picture");
    EXPECT_EQ(requests[2].path, "/svc/getUrlUpload/projects/cells_ForUpload.zip/" + std::to_string(puts[1].body.size()) + "/");
    const auto entries = ZipEntries(puts[1].body);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], std::make_pair(std::string("cells.qvg"), std::string("container bytes cells")));
    EXPECT_EQ(entries[1], std::make_pair(std::string("cells.qvm"), std::string("meta\0data", 9)));

    EXPECT_TRUE(fs::exists(picture));
    EXPECT_TRUE(log.Contains("We won't delete something we didn't create"));
    EXPECT_TRUE(LeftoverTemporaries().empty());
    EXPECT_FALSE(log.Contains("secret")) << "the signed address was logged";
    // The number of updates during a transfer isn't fixed, so only the open and close pairs are
    // compared, one pair for each file.
    std::erase(progress.events, std::string("update"));
    EXPECT_EQ(progress.events, (std::vector<std::string>{"open Uploading to the Vaultra ...", "close",
                                                         "open Uploading to the Vaultra ...", "close"}));
}

// The metadata entry falls back to the backup, then to nothing; a Base64 thumbnail is written
// to the relay's own file and removed; a file sent as it is keeps its name and is not deleted
// even when its name looks like one of the relay's.
TEST(VaultraRelay, ArchiveEntriesThumbnailsAndOwnFiles) {
    QvTest::ScratchHome home;
    FakeVaultra vaultra;
    VaultraRelay relay;
    const fs::path backupOnly = MakeProject(home.Path() / "b", "b", ".bak");
    // With no thumbnail there is a single PUT, and its body is the archive.
    ASSERT_FALSE(relay.HandleUpload("projects", "b", "", false, true, backupOnly.string(), "").empty());
    auto entries = ZipEntries(vaultra.Puts().back().body);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].first, "b.bak");
    const fs::path bare = MakeProject(home.Path() / "c", "c", nullptr);
    const std::string bareAddress = relay.HandleUpload("projects", "c", "", false, true, bare.string(), "");
    entries = ZipEntries(vaultra.Puts().back().body);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, "c.qvg");
    // An empty thumbnail and empty notes are written as these plain words, not as Base64.
    EXPECT_NE(bareAddress.find("/noThumbnail/noNotes/"), std::string::npos) << bareAddress;

    const std::string png = "\x89PNG\r\n\x1a\n picture";
    // 701 characters of notes are one too many: the address must carry the Base64 of the first
    // 700.
    const std::string address = relay.HandleUpload(
        "presentations", "talk", B64(png), false, false, (home.Path() / "b" / "b.qvg").string(), std::string(701, 'n'));
    ASSERT_FALSE(address.empty()) << relay.GetLastError();
    auto puts = vaultra.Puts();
    // The file itself was sent last, so the thumbnail is the PUT before it.
    EXPECT_EQ(puts[puts.size() - 2].body, png);
    EXPECT_EQ(puts[puts.size() - 2].path, "/store/thumbnails/talk_thumbnailForUpload.png");
    EXPECT_EQ(address.rfind("http://front.example/upload/presentation/", 0), 0u);
    EXPECT_NE(address.find("/" + B64(std::string(700, 'n')) + "/"), std::string::npos);
    EXPECT_TRUE(LeftoverTemporaries().empty());

    // The name ends as the relay's own archives do, so deletion must depend on who created the
    // file and not on its name.
    const fs::path callers = home.Path() / "mine_ForUpload.zip";
    QvTest::WriteFileBytes(callers, "PK not really");
    ASSERT_FALSE(relay.HandleUpload("projects", "mine", "", false, false, callers.string(), "").empty());
    EXPECT_TRUE(fs::exists(callers));
    EXPECT_EQ(vaultra.Puts().back().body, "PK not really");
}

// Every failing step fails the upload with its reason, within its bound, and leaves no
// temporary file; no front-end address carries a failure.
TEST(VaultraRelay, FailuresAreReportedAndCleanedUp) {
    QvTest::ScratchHome home;
    FakeVaultra vaultra;
    const fs::path project = MakeProject(home.Path() / "p", "p");
    // One way for an upload to fail: how the service and the store behave, and the `reason` that
    // must appear in the relay's last error.
    struct Case {
        const char* what;
        std::function<FakeResponse(const std::string&)> address;
        int storeStatus;
        bool storeSilent;
        const char* reason;
    } cases[] = {
        {"404", [](const std::string&) { return FakeResponse::Json(404, "{\"url\":\"http://x/\"}"); }, 200, false,
         "status 404"},
        {"500", [](const std::string&) { return FakeResponse::Json(500, "{}"); }, 200, false, "status 500"},
        {"not JSON", [](const std::string&) { return FakeResponse::Json(200, "<html>oops</html>"); }, 200, false,
         "not a JSON object"},
        {"no url", [](const std::string&) { return FakeResponse::Json(200, "{\"address\":\"http://x/\"}"); }, 200,
         false, "no \"url\""},
        {"url not text", [](const std::string&) { return FakeResponse::Json(200, "{\"url\":7}"); }, 200, false,
         "no \"url\""},
        {"not a web address", [](const std::string&) { return FakeResponse::Json(200, "{\"url\":\"file:///etc/x\"}"); },
         200, false, "not an http(s) address"},
        {"silent service", [](const std::string&) { return FakeResponse::Acting(FakeResponse::Behaviour::Silent); },
         200, false, "no answer"},
        {"store refuses", nullptr, 500, false, "status 500"},
        {"silent store", nullptr, 200, true, "transfer failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null function restores the working address answer, which lets the last two cases get
        // as far as the store.
        vaultra.addressAnswer = c.address;
        vaultra.storeStatus = c.storeStatus;
        vaultra.storeSilent = c.storeSilent;
        // A fresh relay for each case, so an error left by the previous one can't satisfy the
        // check.
        VaultraRelay relay;
        // Short limits let the silent cases end in seconds, well inside the 20 seconds allowed
        // below.
        relay.SetTimeouts(std::chrono::milliseconds(1500), std::chrono::seconds(2));
        const auto start = std::chrono::steady_clock::now();
        // Base64 thumbnail and packing together involve both kinds of temporary file, so the
        // leftover check covers both.
        EXPECT_EQ(relay.HandleUpload("projects", "p", B64("png"), false, true, project.string(), "n"), "");
        EXPECT_NE(relay.GetLastError().find(c.reason), std::string::npos) << relay.GetLastError();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_TRUE(LeftoverTemporaries().empty());
    }
    // The service works again from here on, so the remaining failures can only come from the
    // arguments.
    vaultra.addressAnswer = nullptr;
    vaultra.storeStatus = 200;
    vaultra.storeSilent = false;
    VaultraRelay relay;
    EXPECT_EQ(relay.HandleUpload("projects", "p", "", false, false, (home.Path() / "missing.qvg").string(), ""), "");
    EXPECT_NE(relay.GetLastError().find("cannot be read"), std::string::npos);
    {
        // Packing a missing project raises an assertion, whereas sending a missing file as it is
        // only sets the error. The braces limit the expectation to this one call.
        QvTest::ExpectAssertion expect;
        EXPECT_EQ(relay.HandleUpload("projects", "p", "", false, true, (home.Path() / "missing.qvg").string(), ""), "");
    }
    // The kind becomes one segment of the request path. A slash in it would shift the others:
    // "a/b" would be read as kind "a" and file "b".
    for (const std::string kind : {"", "../x", "a/b", "pro jects"})
        EXPECT_EQ(relay.HandleUpload(kind, "p", "", false, false, project.string(), ""), "") << kind;
    EXPECT_EQ(relay.HandleUpload("projects", "../p", "", false, true, project.string(), ""), "");
    EXPECT_TRUE(LeftoverTemporaries().empty());
}

// Request and address forms: the file name percent-encoded as UTF-8, the size in decimal,
// the item address cut before its query; cleaned names for temporary files.
TEST(VaultraRelay, AddressForms) {
    KZ::Keys::Set(KZ::Keys::Id::VaultraUploadAddress, "http://up.example:80");
    // Only the last part of the path is sent. The space becomes %20, and the two UTF-8 bytes of
    // the accented letter become %C3%A9.
    EXPECT_EQ(VaultraRelay::UploadAddressRequestURL("projects", "/data/my cells\xc3\xa9.zip", 1234),
              "http://up.example:80/getUrlUpload/projects/my%20cells%C3%A9.zip/1234/");
    KZ::Keys::Reset(KZ::Keys::Id::VaultraUploadAddress);
    // A comment inside the JSON is accepted, and the address keeps its query, which the PUT needs.
    EXPECT_EQ(VaultraRelay::ParseUploadAddressReply(200, "{/* signed */ \"url\": \"https://s/x?a=1\"}"), "https://s/x?a=1");
    // Only status 200 counts: 201 is refused although its body is well formed. The next two lines
    // refuse an array and an address containing a space.
    EXPECT_EQ(VaultraRelay::ParseUploadAddressReply(201, "{\"url\":\"https://s/x\"}"), "");
    EXPECT_EQ(VaultraRelay::ParseUploadAddressReply(200, "[\"https://s/x\"]"), "");
    EXPECT_EQ(VaultraRelay::ParseUploadAddressReply(200, "{\"url\":\"https://s/x y\"}"), "");
    KZ::Keys::Set(KZ::Keys::Id::VaultraFrontEndAddress, "http://front");
    EXPECT_EQ(VaultraRelay::FormFrontEndUrl("f", "presentation", "noThumbnail", "", "n"),
              "http://front/upload/presentation/" + B64("f") + "/noThumbnail/noNotes/" + B64("n"));
    KZ::Keys::Reset(KZ::Keys::Id::VaultraFrontEndAddress);
    // The leading dot, the slashes and the space each become an underscore, while the second dot
    // stays. An empty name becomes "upload", so a temporary file always has a name.
    EXPECT_EQ(VaultraRelay::CleanFileName("../a b/c"), "_._a_b_c");
    EXPECT_EQ(VaultraRelay::CleanFileName(""), "upload");
    EXPECT_EQ(VaultraRelay::CleanFileName(".hidden"), "_hidden");
}
