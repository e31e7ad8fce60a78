/*
 * Checks BossDBReader and GetBossDBDataProvider against an HTTP server on loopback whose volume
 * comes from a formula, so a returned voxel can be checked without stored data. A test starts a
 * service, which publishes its address through a KZ::Keys entry; the reader then asks it for
 * metadata and cut-outs, and the service answers from a JSON map or packs voxels with Blosc.
 * Compare evaluates the same formula on the raster that comes back. Address, token and retry
 * policy live outside the test objects, so they are set before a reader is used and reset
 * afterwards.
 */
#include "voxels/bossdbreader.h"

#include <blosc.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "storage/conversiondriver/conversiondriver.h"
#include "kzframework/kzkeys.h"
#include "projectfileio/blockregion.h"
#include "projectfileio/projectio.h"
#include "support/fakehttpserver.h"
#include "support/testsupport.h"
#include "support/webtestsupport.h"
#include "support/openedproject.h"

namespace {

using namespace std::chrono_literals;
using QvTest::FakeHttpServer;
using QvTest::FakeRequest;
using QvTest::FakeResponse;

// The served volume: a value per absolute voxel and channel that no two neighbours share.
uint32_t Voxel(int x, int y, int z, int channel) { return uint32_t(x * 7 + y * 131 + z * 1009 + channel * 50000); }

// Packs raw voxels into one Blosc buffer. The output is allocated with BLOSC_MAX_OVERHEAD spare
// bytes, because incompressible input can grow by that much, and is then cut to the length
// actually written. The _ctx call works without global Blosc state, so no blosc_init is needed. A
// result of zero or less becomes an empty string.
std::string Blosc(const std::string& packed, int typesize) {
    std::string out(packed.size() + BLOSC_MAX_OVERHEAD, '\0');
    const int n = blosc_compress_ctx(5, BLOSC_SHUFFLE, size_t(typesize), packed.size(), packed.data(), out.data(),
                                     out.size(), "blosclz", 0, 1);
    out.resize(size_t(n > 0 ? n : 0));
    return out;
}

// A BossDB service on loopback: one collection "col" with the experiment "exp" in the frame
// "frame" (1000 x 800 x 60 voxels), channels "em" (uint16), "big" (uint64), "seg" (uint16).
class FakeBossDB {
public:
    // failFirst is the number of cut-outs answered with 500 before data flows, and maxCutoutVoxels
    // is the largest box that is served. With the defaults neither comes into play.
    explicit FakeBossDB(int bytesPerVoxel = 2, uint64_t maxCutoutVoxels = UINT64_MAX, int failFirst = 0)
        : m_bytes(bytesPerVoxel), m_maxVoxels(maxCutoutVoxels), m_failFirst(failFirst),
          m_server([this](const FakeRequest& request) { return Handle(request); }, 500) {
        // Widths other than 1 and 2 are announced as uint32, so pass 1, 2 or 4: Cutout sends
        // exactly bytesPerVoxel bytes per sample, whatever the name says.
        const std::string type = bytesPerVoxel == 1 ? "uint8" : bytesPerVoxel == 2 ? "uint16" : "uint32";
        const std::string v1 = "/v1/";
        m_json[v1 + "collection/"] = R"({"collections":["col","other"]})";
        m_json[v1 + "collection/col/experiment/"] = R"({"experiments":["exp"]})";
        m_json[v1 + "collection/col/experiment/exp/"] = R"({"coord_frame":"frame","channels":["em","big","seg"]})";
        // The voxel sizes differ in form: x is a number, z a string and y is absent. The opening
        // test expects 0.5, 2 and 1 for them.
        m_json[v1 + "coord/frame/"] =
            R"({"x_start":0,"x_stop":1000,"y_start":0,"y_stop":800,"z_start":0,"z_stop":60,"voxel_unit":"micrometers","x_voxel_size":0.5,"z_voxel_size":"2"})";
        m_json[v1 + "collection/col/experiment/exp/channel/"] = R"({"channels":["em","big","seg"]})";
        // Opening an experiment asks for "channel/em", while GetChannelBitDepth asks for
        // "channel/em/". Handle compares whole paths, so each form needs its own entry.
        m_json[v1 + "collection/col/experiment/exp/channel/em"] = R"({"datatype":")" + type + R"(","base_resolution":0})";
        m_json[v1 + "collection/col/experiment/exp/channel/big"] = R"({"datatype":"uint64","base_resolution":0})";
        m_json[v1 + "collection/col/experiment/exp/channel/seg"] = R"({"datatype":")" + type + R"(","base_resolution":0})";
        m_json[v1 + "collection/col/experiment/exp/channel/em/"] = R"({"datatype":"UINT16"})";
        m_json[v1 + "collection/col/experiment/exp/channel/big/"] = R"({"datatype":"uint64"})";
        // Published last, once the map is complete: readers find the service through this key, so
        // they send nothing while m_json is still being filled without the lock.
        KZ::Keys::Set(KZ::Keys::Id::BossDBAddress, m_server.BaseURL() + "/v1");
    }
    // The key is shared, so two services must not live at the same time; the first to go would
    // take the address of the other with it.
    ~FakeBossDB() { KZ::Keys::Reset(KZ::Keys::Id::BossDBAddress); }

    FakeHttpServer& Server() { return m_server; }
    // Lists cut-out requests as they arrived, including those answered with 413 or 500. That lets
    // the tests count retries and splits.
    std::vector<std::string> CutoutPaths() {
        std::vector<std::string> paths;
        for (const auto& request : m_server.Requests())
            if (request.path.rfind("/v1/cutout/", 0) == 0) paths.push_back(request.path);
        return paths;
    }
    // Adds or replaces an answer under the mutex that Handle takes. A changed frame has to be in
    // place before OpenExperiment, which is when the reader fetches it.
    void Set(const std::string& path, const std::string& json) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_json[path] = json;
    }

private:
    // The token is checked first, so a cut-out without it gets 401 and does not use up a planned
    // failure. Cut-outs leave before the lock because they do not touch m_json. Other paths must
    // equal a key exactly; the 404 text repeats the path, which the browsing test looks for in the
    // log.
    FakeResponse Handle(const FakeRequest& request) {
        if (request.headers.count("authorization") == 0 || request.headers.at("authorization") != "Token test-token")
            return FakeResponse::Json(401, R"({"message":"Invalid token"})");
        if (request.path.rfind("/v1/cutout/", 0) == 0) return Cutout(request);
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_json.find(request.path);
        if (it == m_json.end()) return FakeResponse::Json(404, R"({"message":"Not found: )" + request.path + "\"}");
        return FakeResponse::Json(200, it->second);
    }

    // Three checks come before the data: planned failures (500), a malformed path or Accept header
    // (400), and size (413). A planned failure is counted down before anything is parsed.
    FakeResponse Cutout(const FakeRequest& request) {
        if (m_failFirst > 0) {
            --m_failFirst;
            return FakeResponse::Json(500, R"({"message":"busy"})");
        }
        // /v1/cutout/col/exp/{channel}/0/x0:x1/y0:y1/z0:z1/t0:t1/
        char channel[64] = {};
        int x0, x1, y0, y1, z0, z1, t0, t1, resolution;
        // Ten conversions are required: the channel, the resolution and four start:stop pairs. The
        // width 63 leaves room for the terminating zero in the 64-byte buffer.
        if (std::sscanf(request.path.c_str(), "/v1/cutout/col/exp/%63[^/]/%d/%d:%d/%d:%d/%d:%d/%d:%d/", channel,
                        &resolution, &x0, &x1, &y0, &y1, &z0, &z1, &t0, &t1) != 10 ||
            request.headers.count("accept") == 0 || request.headers.at("accept") != "application/blosc")
            return FakeResponse::Json(400, R"({"message":"bad cut-out"})");
        // Strictly greater, so a box of exactly m_maxVoxels is served. The factors are widened
        // before multiplying so that the product is not computed in int.
        if (uint64_t(x1 - x0) * uint64_t(y1 - y0) * uint64_t(z1 - z0) > m_maxVoxels) {
            ++m_refused;
            return FakeResponse::Json(413, R"({"code":2000,"message":"Cutout too large"})");
        }
        // Numbers the channels as the reader does, not as the service lists them: the reader
        // leaves out the uint64 channel "big", so "seg" comes second and has index 1.
        const int c = std::string(channel) == "seg" ? 1 : 0;
        std::string packed;
        // x runs fastest, then y, then z, and rows follow each other without padding. A raster
        // with padded rows therefore cannot take this buffer in one copy.
        for (int z = z0; z < z1; ++z)
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const uint32_t v = Voxel(x, y, z, c);
                    // Takes the first m_bytes of the 32-bit value, which on a little-endian
                    // machine are its low bytes. Narrow samples thus wrap, and Compare masks its
                    // expected value to match.
                    packed.append(reinterpret_cast<const char*>(&v), size_t(m_bytes));
                }
        FakeResponse response;
        response.headers = {{"Content-Type", "application/blosc"}};
        response.body = Blosc(packed, m_bytes);
        return response;
    }

public:
    // Atomic because the server's handler increments it while a test may read it.
    std::atomic<int> m_refused{0};

private:
    int m_bytes;
    uint64_t m_maxVoxels;
    int m_failFirst;
    std::mutex m_mutex;
    std::map<std::string, std::string> m_json;
    // Declared last on purpose of lifetime: the handler uses the members above, so they must exist
    // before the server starts and outlive it when the object is destroyed.
    FakeHttpServer m_server;
};

// The first voxel of `raster` (channel `channel` of `channels`) that differs from the served
// volume at `origin`, as text; empty when all agree.
std::string Compare(const Raster& raster, const glm::ivec3& origin, int channels = 1, int firstChannel = 0) {
    if (!raster.Valid()) return "invalid raster";
    const glm::ivec3 size = raster.GetSize();
    // A voxel's bytes cover all its channels, so RG16 with two channels gives 4 / 2 = 2 bytes per
    // sample.
    const size_t sample = raster.GetBytesPerVoxel() / size_t(channels);
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                for (int c = 0; c < channels; ++c) {
                    // Zeroed because memcpy fills just one or two of its four bytes for narrow
                    // samples. The row pointer is fetched anew for each y and z, so padding at row
                    // ends never enters the comparison.
                    uint32_t got = 0;
                    std::memcpy(&got, raster.GetScanLinePtr(y, z) + (size_t(x) * channels + c) * sample, sample);
                    uint32_t want = Voxel(origin.x + x, origin.y + y, origin.z + z, firstChannel + c);
                    // Wraps the expected value to the sample width. At (103, 205, 17), channel 0,
                    // the formula gives 44729, which an 8-bit sample holds as 185. Four-byte
                    // samples skip this, since shifting a 32-bit value by 32 is undefined.
                    if (sample < 4) want &= (1u << (8 * sample)) - 1;
                    if (got != want)
                        return "(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + ") c" +
                               std::to_string(c) + ": " + std::to_string(got) + " != " + std::to_string(want);
                }
    return {};
}

// Supplies the token that FakeBossDB insists on and a short retry policy, and undoes both after
// each test. The address is left to the service that a test creates.
class BossDBReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        QvTest::StartTestRequestService();
        KZ::Keys::Set(KZ::Keys::Id::BossDBToken, "test-token");
        // The first number is the count of attempts; the retry test relies on it being 3.
        BossDBReader::SetRetryPolicy({3, 10, 20000});
    }
    void TearDown() override {
        KZ::Keys::Reset(KZ::Keys::Id::BossDBToken);
        BossDBReader::SetRetryPolicy({});
    }
};

TEST_F(BossDBReaderTest, BrowsingUsesTheServiceAddresses) {
    FakeBossDB service;
    BossDBReader reader;
    EXPECT_EQ(reader.GetCollections(), (std::vector<std::string>{"col", "other"}));
    EXPECT_EQ(reader.GetCollectionExperiments("col"), std::vector<std::string>{"exp"});
    EXPECT_EQ(reader.GetCollectionExperimentsChannels("col", "exp"), (std::vector<std::string>{"em", "big", "seg"}));
    EXPECT_EQ(reader.GetChannelBitDepth("col", "exp", "em"), 16);  // answered "UINT16"
    EXPECT_EQ(reader.GetChannelBitDepth("col", "exp", "big"), 64);
    // Records from here on: an unknown channel has to give bit depth 0 and log the service's 404
    // text, while the token must stay out of the log.
    QvTest::LogRecorder log;
    EXPECT_EQ(reader.GetChannelBitDepth("col", "exp", "none"), 0);
    EXPECT_TRUE(log.Contains("Not found: /v1/collection/col/experiment/exp/channel/none/"));
    EXPECT_TRUE(reader.GetCollectionExperiments("missing").empty());
    // A configured address may end in "/".
    KZ::Keys::Set(KZ::Keys::Id::BossDBAddress, service.Server().BaseURL() + "/v1/");
    // Succeeds only if the two slashes are merged, because "/v1//collection/..." matches no key in
    // the service's map and would be answered with 404.
    EXPECT_EQ(reader.GetCollectionExperiments("col"), std::vector<std::string>{"exp"});
    const auto requests = service.Server().Requests();
    EXPECT_EQ(requests[0].path, "/v1/collection/");
    EXPECT_EQ(requests[1].path, "/v1/collection/col/experiment/");
    EXPECT_EQ(requests[0].headers.at("authorization"), "Token test-token");
    EXPECT_FALSE(log.Contains("test-token"));
}

TEST_F(BossDBReaderTest, NamesCannotChangeTheAddress) {
    FakeBossDB service;
    BossDBReader reader;
    QvTest::LogRecorder log;
    EXPECT_TRUE(reader.GetCollectionExperiments("a/b?c=d#e").empty());
    EXPECT_TRUE(reader.GetCollectionExperiments("..").empty());
    EXPECT_TRUE(reader.GetCollectionExperiments("").empty());
    const auto requests = service.Server().Requests();
    ASSERT_EQ(requests.size(), 1u);  // the dot names were refused before any request
    // Compares the target, where the escapes are still visible. Left unescaped, "/" would add a
    // path segment, "?" would start a query and "#" a fragment.
    EXPECT_EQ(requests[0].target, "/v1/collection/a%2Fb%3Fc%3Dd%23e/experiment/");
    EXPECT_TRUE(log.Contains("\"..\" cannot name a BossDB"));
}

TEST_F(BossDBReaderTest, OpeningReadsFrameChannelsUnitAndVoxelSize) {
    FakeBossDB service;
    BossDBReader reader;
    (void)reader.OpenExperiment("col", "exp", "em", glm::ivec3(100, 200, 10), glm::ivec3(64, 64, 16));
    EXPECT_TRUE(reader.IsOpen());
    EXPECT_EQ(reader.GetTotalSize(), glm::ivec3(1000, 800, 60));
    EXPECT_EQ(reader.GetSize(), glm::ivec3(64, 64, 16));
    // "big" is missing although the service lists it: its metadata is fetched, as the paths below
    // show, but uint64 channels are not offered.
    EXPECT_EQ(reader.GetChannelNames(), (std::vector<std::string>{"em", "seg"}));
    EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT16);
    // The micro sign is the single Latin-1 byte 0xB5, not its two-byte UTF-8 form.
    EXPECT_EQ(reader.GetVoxelUnit(), "\xB5m");
    EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(0.5f, 1.0f, 2.0f));
    EXPECT_EQ(reader.GetChannelsCount(), 1);
    EXPECT_EQ(reader.GetFrameCount(), 1);
    const auto requests = service.Server().Requests();
    std::vector<std::string> paths;
    for (const auto& r : requests) paths.push_back(r.path);
    // Pins the order of requests: the experiment names the frame, then come the frame, the channel
    // list and one request per listed channel. No cut-out is fetched on opening.
    EXPECT_EQ(paths, (std::vector<std::string>{"/v1/collection/col/experiment/exp/", "/v1/coord/frame/",
                                              "/v1/collection/col/experiment/exp/channel/",
                                              "/v1/collection/col/experiment/exp/channel/em",
                                              "/v1/collection/col/experiment/exp/channel/big",
                                              "/v1/collection/col/experiment/exp/channel/seg"}));
    BossDBReader copy(reader);
    EXPECT_EQ(copy.GetTotalSize(), reader.GetTotalSize());
}

TEST_F(BossDBReaderTest, UnitsAndBrokenFramesAreHandled) {
    FakeBossDB service;
    const std::pair<const char*, const char*> units[] = {
        {"nanometers", "nm"}, {"millimeters", "mm"}, {"centimeters", "cm"}, {"meters", "meters"}};
    // The first three units are shortened; "meters" has no short form here and is passed through
    // unchanged.
    for (const auto& [unit, shown] : units) {
        service.Set("/v1/coord/frame/", std::string(R"({"x_start":0,"x_stop":10,"y_start":0,"y_stop":10,"z_start":0,"z_stop":10,"voxel_unit":")") + unit + "\"}");
        BossDBReader reader;
        (void)reader.OpenExperiment("col", "exp", "em", glm::ivec3(0), glm::ivec3(4));
        EXPECT_EQ(reader.GetVoxelUnit(), shown);
    }
    // Members of the wrong type leave the extent at zero instead of throwing.
    service.Set("/v1/coord/frame/", R"({"x_start":"a","x_stop":[1],"y_start":0,"y_stop":10,"z_start":0,"z_stop":10,"voxel_unit":5})");
    QvTest::LogRecorder log;
    EXPECT_FALSE(GetBossDBDataProvider("col", "exp", "em", glm::ivec3(0), glm::ivec3(4)).IsOk());
    EXPECT_TRUE(log.Contains("has no usable extent"));
}

TEST_F(BossDBReaderTest, ProviderRefusesBoxesOutsideTheFrame) {
    FakeBossDB service;
    // Fits exactly, since 900 + 100, 700 + 100 and 50 + 10 equal the frame's ends. Moving x to 901
    // below ends the box at 1001, one voxel too far.
    EXPECT_TRUE(GetBossDBDataProvider("col", "exp", "em", glm::ivec3(900, 700, 50), glm::ivec3(100, 100, 10)).IsOk());
    EXPECT_FALSE(GetBossDBDataProvider("col", "exp", "em", glm::ivec3(901, 700, 50), glm::ivec3(100, 100, 10)).IsOk());
    EXPECT_FALSE(GetBossDBDataProvider("col", "exp", "em", glm::ivec3(-1, 0, 0), glm::ivec3(10)).IsOk());
    EXPECT_FALSE(GetBossDBDataProvider("nope", "exp", "em", glm::ivec3(0), glm::ivec3(10)).IsOk());
}

TEST_F(BossDBReaderTest, BlocksMatchTheServedArrays) {
    struct Case {
        int bytes;
        glm::ivec3 offset;
        glm::ivec3 size;
    };
    // Widths whose rows need padding (7 bytes, 14 bytes) as well as aligned ones.
    const Case cases[] = {{2, {0, 0, 0}, {64, 64, 16}}, {1, {3, 5, 7}, {7, 9, 5}}, {2, {1, 2, 3}, {7, 3, 2}},
                          {4, {10, 10, 5}, {5, 6, 7}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        FakeBossDB service(c.bytes);
        QvTest::LogRecorder log;
        BossDBReader reader;
        (void)reader.OpenExperiment("col", "exp", "em", glm::ivec3(100, 200, 10), glm::ivec3(64, 64, 16));
        // The block offset counts from the opened box, not from the frame. Offset (3, 5, 7)
        // therefore reads from (103, 205, 17) in the served volume, which is the origin handed to
        // Compare.
        const Raster block = reader.ReadBlock(c.offset, c.size, 0);
        EXPECT_EQ(block.GetSize(), c.size);
        EXPECT_EQ(Compare(block, glm::ivec3(100, 200, 10) + c.offset), "");
        const auto paths = service.CutoutPaths();
        ASSERT_EQ(paths.size(), 1u) << log.Text();
        if (c.offset == glm::ivec3(0)) {
            EXPECT_EQ(paths[0], "/v1/cutout/col/exp/em/0/100:164/200:264/10:26/0:1/");
        }
    }
}

TEST_F(BossDBReaderTest, TooLargeCutoutsAreFetchedAsOctants) {
    // Anything above 100 voxels is refused with code 2000; 7 x 7 x 7 splits into 3s and 4s.
    FakeBossDB service(2, 100);
    BossDBReader reader;
    (void)reader.OpenExperiment("col", "exp", "em", glm::ivec3(20, 30, 40), glm::ivec3(7, 7, 7));
    const Raster block = reader.ReadBlock(glm::ivec3(0), glm::ivec3(7), 0);
    EXPECT_EQ(Compare(block, glm::ivec3(20, 30, 40)), "");
    const auto paths = service.CutoutPaths();
    // One refused request for 343 voxels plus eight octants. The largest octant has 4 x 4 x 4 = 64
    // voxels, below the limit of 100, so no further split follows.
    ASSERT_EQ(paths.size(), 9u);
    EXPECT_EQ(paths[0], "/v1/cutout/col/exp/em/0/20:27/30:37/40:47/0:1/");
    // The low half is the smaller one, 7 / 2 = 3. Between the first two octants only z changes, so
    // z varies fastest, and the last one is high on all three axes.
    EXPECT_EQ(paths[1], "/v1/cutout/col/exp/em/0/20:23/30:33/40:43/0:1/");
    EXPECT_EQ(paths[2], "/v1/cutout/col/exp/em/0/20:23/30:33/43:47/0:1/");
    EXPECT_EQ(paths[8], "/v1/cutout/col/exp/em/0/23:27/33:37/43:47/0:1/");
}

TEST_F(BossDBReaderTest, FailedCutoutsAreRetriedAFewTimesThenGiveUp) {
    {
        FakeBossDB service(2, UINT64_MAX, 2);  // two failures, then data
        BossDBReader reader;
        (void)reader.OpenExperiment("col", "exp", "em", glm::ivec3(0), glm::ivec3(8));
        QvTest::LogRecorder log;
        EXPECT_EQ(Compare(reader.ReadBlock(glm::ivec3(0), glm::ivec3(8), 0), glm::ivec3(0)), "");
        // Two failures and one success use exactly the three attempts allowed; a third failure
        // would have given no block.
        EXPECT_EQ(service.CutoutPaths().size(), 3u);
        EXPECT_TRUE(log.Contains("busy"));
        EXPECT_TRUE(log.Contains("BossDB request failed; retrying..."));
    }
    {
        FakeBossDB service(2, UINT64_MAX, 1000);
        BossDBReader reader;
        (void)reader.OpenExperiment("col", "exp", "em", glm::ivec3(0), glm::ivec3(8));
        QvTest::LogRecorder log;
        EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(8), 0).Valid());
        EXPECT_EQ(service.CutoutPaths().size(), 3u);
        EXPECT_TRUE(log.Contains("BossDB request failed 3 times; giving up"));
    }
}

TEST_F(BossDBReaderTest, DamagedCutoutsGiveNoBlock) {
    const std::string good = Blosc(std::string(8 * 8 * 8 * 2, '\x11'), 2);
    // A well-formed buffer of 512 bytes where the 8 x 8 x 8 box of uint16 needs 1024, so
    // decompression alone does not reveal the mismatch.
    const std::string wrongSize = Blosc(std::string(8 * 8 * 4 * 2, '\x11'), 2);
    std::string huge = good;  // a header that announces far more than the block holds
    const uint32_t announced = 0x7F000000;
    // Bytes 4 to 7 of a Blosc header hold the uncompressed size. A reader that allocated by this
    // field would ask for about 2 GB.
    std::memcpy(huge.data() + 4, &announced, 4);
    const std::string bodies[] = {good.substr(0, good.size() / 2), good.substr(0, 10), wrongSize, huge,
                                  std::string(200, '\xFF')};
    for (const auto& body : bodies) {
        // Serves the least metadata that lets an experiment open, so the failure comes from the
        // cut-out body. "channel/c" must be tested before "channel/", which it also contains.
        FakeHttpServer server([&](const FakeRequest& request) {
            if (request.path.rfind("/v1/cutout/", 0) != 0)
                return FakeResponse::Json(200, request.path == "/v1/coord/f/"
                    ? R"({"x_start":0,"x_stop":8,"y_start":0,"y_stop":8,"z_start":0,"z_stop":8})"
                    : request.path.find("channel/c") != std::string::npos ? R"({"datatype":"uint16"})"
                    : request.path.find("channel/") != std::string::npos ? R"({"channels":["c"]})"
                    : R"({"coord_frame":"f"})");
            FakeResponse response;
            response.body = body;
            return response;
        }, 20);
        KZ::Keys::Set(KZ::Keys::Id::BossDBAddress, server.BaseURL() + "/v1");
        BossDBReader reader;
        (void)reader.OpenExperiment("a", "b", "c", glm::ivec3(0), glm::ivec3(8));
        ASSERT_TRUE(reader.IsOpen());
        QvTest::LogRecorder log;
        EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(8), 0).Valid());
        EXPECT_TRUE(log.Contains("is unusable"));
    }
    KZ::Keys::Reset(KZ::Keys::Id::BossDBAddress);
}

TEST_F(BossDBReaderTest, IncludedChannelsCombineAndTooManyGiveNothing) {
    FakeBossDB service;
    BossDBReader reader;
    (void)reader.OpenExperiment("col", "exp", "em", glm::ivec3(4, 4, 4), glm::ivec3(16));
    // Indices refer to GetChannelNames, so 0 is "em" and 1 is "seg". The service gives "seg" the
    // formula's channel 1, which is why Compare can count channels from 0.
    reader.SetIncludedChannels({0, 1});
    EXPECT_EQ(reader.GetChannelsCount(), 2);
    const Raster both = reader.ReadBlock(glm::ivec3(0), glm::ivec3(6, 5, 4), 0);
    EXPECT_EQ(both.GetDataType(), RasterDataTypes::RG16);
    EXPECT_EQ(Compare(both, glm::ivec3(4), 2), "");
    // Six channels are asked for, the count is reported as 4, and the read still fails rather than
    // returning the first four.
    reader.SetIncludedChannels({0, 1, 0, 1, 0, 1});
    EXPECT_EQ(reader.GetChannelsCount(), 4);
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).Valid());
    reader.SetIncludedChannels({5});
    QvTest::LogRecorder log;
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0).Valid());
    EXPECT_TRUE(log.Contains("Channel 5 is not a channel"));
}

TEST_F(BossDBReaderTest, ABoxConvertsIntoAProjectWithTheServedVoxels) {
    QvTest::ScratchHome home;
    QvTest::ScratchDir dir;
    // A block at the driver's cap below has 32 x 32 x 16 = 16384 voxels and is refused; its
    // octants have exactly 2048 and pass.
    FakeBossDB service(2, 16 * 16 * 8);  // larger blocks come back as octants
    const glm::ivec3 origin(300, 200, 20);
    const glm::ivec3 box(70, 50, 30);
    DataProvider source = GetBossDBDataProvider("col", "exp", "em", origin, box).ValueOr({});
    ASSERT_TRUE(source.Valid());
    {
        // The scope destroys the driver before the project is opened from its folder below.
        ConversionDriver driver;
        driver.SetMaxBlockVoxels(32 * 32 * 16);
        driver.SetInput(source);
        driver.SetOutput(QvTest::CreatedOrRefused(ProjectIO::CreateProject(dir.Path(), "boss")));
        (void)driver.Start();
        ASSERT_FALSE(!driver.GetOutcome().IsOk()) << driver.GetOutcome().GetMessage();
    }
    ProjectIO::Project opened = QvTest::OpenProjectLogged(dir / "boss");
    ASSERT_EQ(opened.GetStatus(), ProjectIO::PS_VALID);
    // The finest level is the last of the pyramid.
    const Raster level0 =
        ProjectIO::GetCustomBlock(opened, 0, opened.GetPyramidHeight(), glm::vec3(0.0f), glm::vec3(box), true);
    ASSERT_TRUE(level0.Valid());
    // Compare takes its extent from the raster, so cropping limits the check to the 70 x 50 x 30
    // voxels that were converted.
    EXPECT_EQ(Compare(level0.Crop(glm::ivec3(0), box), origin), "");
    // Without a refusal the octant path would not have been exercised, and equal voxels would
    // prove less.
    EXPECT_GT(service.m_refused.load(), 0);
}

// What a refused box or experiment answers says which one and why.
TEST_F(BossDBReaderTest, RefusalsNameTheExperimentAndTheReason) {
    FakeBossDB service;
    QvTest::LogRecorder log;
    const struct {
        const char* collection;
        glm::ivec3 offset;
        KZ::Status::Code code;
        const char* why;
    } cases[] = {
        {"col", glm::ivec3(901, 700, 50), KZ::Status::Code::InvalidArgument, "is not inside its frame of 1000 x 800 x 60"},
        {"nope", glm::ivec3(0), KZ::Status::Code::NotFound, "has no channels"},
        {"..", glm::ivec3(0), KZ::Status::Code::InvalidArgument, "not a plain name"},
    };
    for (const auto& c : cases) {
        // One box size serves all cases. It fits the frame at offset 0, so the last two are
        // refused for their collection name and the first for its x range, 901 + 100 = 1001.
        const KZ::Result<DataProvider> opened = GetBossDBDataProvider(c.collection, "exp", "em", c.offset, glm::ivec3(100, 100, 10));
        ASSERT_FALSE(opened.IsOk()) << c.collection;
        EXPECT_EQ(opened.GetStatus().GetCode(), c.code) << opened.GetStatus().ToString();
        const std::string& message = opened.GetStatus().GetMessage();
        EXPECT_NE(message.find(std::string(c.collection) + "/exp"), std::string::npos) << message;
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
    }
}

TEST_F(BossDBReaderTest, ASilentServiceEndsOpeningWithAnEmptyProvider) {
    FakeHttpServer server(FakeHttpServer::SilentHandler(), 20, 60s);
    KZ::Keys::Set(KZ::Keys::Id::BossDBAddress, server.BaseURL() + "/v1");
    QvTest::LogRecorder log;
    // Measured on the steady clock, which wall-clock changes do not affect. Opening must give up
    // by itself within 20 s.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(GetBossDBDataProvider("col", "exp", "em", glm::ivec3(0), glm::ivec3(8)).IsOk());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_TRUE(log.Contains("Not connected to a network or bad request"));
    // A plain FakeHttpServer does not manage the key as FakeBossDB does, so it is set and reset by
    // hand.
    KZ::Keys::Reset(KZ::Keys::Id::BossDBAddress);
}

}  // namespace
