/*
 * Runs the slice grabber against an in-process HTTP server that computes its voxels from a
 * formula, so that a wrong position, row length or corner shows up as a wrong value. A test fills
 * a metadata database, opens it in a grabber and requests slices; PumpUntil then calls Update
 * until the fetched slice has been taken over or the failure counted. The server keeps the paths
 * it was asked for, which lets tests compare the requested plane with the one shown. The cases on
 * DVIDImageService need neither server nor GL context: they check address cleaning, request URLs
 * and the size check on answers.
 */
#include "volume/dvidgrabber/dvidgrabber.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <regex>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/vec3.hpp>

#include "kzframework/kzcamera.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kztexture.h"
#include "platform/dvidimageservice.h"
#include "support/fakehttpserver.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"
#include "support/webtestsupport.h"

namespace {

using Platform::DVIDImageService;

// The voxel value of the stand-in volume: four quadrants around x = 0, y = 0.
uint8_t VoxelValue(double x, double y) { return uint8_t((x < 0 ? 40 : 100) + (y < 0 ? 0 : 120)); }

// A DVID stand-in answering "raw" xy planes and "arb" planes of the quadrant volume. `gate`, when set, holds
// the first answer until it opens (bounded).
struct FakeDVID {
    // Guards `open`, which the test thread sets while a server thread waits on it.
    std::mutex mutex;
    std::condition_variable opened;
    bool holdFirst = false;
    bool open = false;
    int status = 200;
    int cutBytes = 0;
    std::atomic<int> answered{0};
    // Declared last, so it is built after the members its handler uses and destroyed before them.
    QvTest::FakeHttpServer server;

    FakeDVID() : server([this](const QvTest::FakeRequest& request) { return Answer(request); }, 50) {}

    QvTest::FakeResponse Answer(const QvTest::FakeRequest& request) {
        // fetch_add returns the count before this request, so only the very first one can be held,
        // even when several arrive together.
        if (answered.fetch_add(1) == 0 && holdFirst) {
            std::unique_lock<std::mutex> lock(mutex);
            // After ten seconds the answer goes out anyway, so a test that fails before calling
            // Open does not leave the server thread stuck.
            opened.wait_for(lock, std::chrono::seconds(10), [this] { return open; });
        }
        // Raw planes take whole voxels only: groups 3 and 4 are the size, 5 to 7 the first voxel.
        // A fractional coordinate does not match here and has to come as an arb plane.
        static const std::regex k_raw(R"(/api/node/([^/]+)/([^/]+)/raw/0_1/(\d+)_(\d+)/(-?\d+)_(-?\d+)_(-?\d+))");
        std::smatch match;
        int width = 0, height = 0;
        glm::dvec3 first(0.0), xStep(1.0, 0.0, 0.0), yStep(0.0, 1.0, 0.0);
        if (std::regex_match(request.path, match, k_raw)) {
            width = std::stoi(match[3]);
            height = std::stoi(match[4]);
            first = {std::stod(match[5]), std::stod(match[6]), std::stod(match[7])};
        } else if (const Arb arb = ParseArb(request.path); arb.resolution > 0.0) {
            // The resolution in the URL has three decimals, so the quotient is rounded: a side of
            // 2.828 at 0.707 gives 4.0006, which stands for 4 pixels.
            width = int(std::lround(glm::distance(arb.topLeft, arb.topRight) / arb.resolution));
            height = int(std::lround(glm::distance(arb.topLeft, arb.bottomLeft) / arb.resolution));
            // Also keeps the divisions by width and height below from dividing by zero.
            if (width <= 0 || height <= 0) return QvTest::FakeResponse{400, {}, "empty plane"};
            first = arb.topLeft;
            // The corner is one step past the last pixel, so the side is divided by width and not
            // by width - 1. Pixel 0 then lies exactly on the top left corner.
            xStep = (arb.topRight - arb.topLeft) / double(width);
            yStep = (arb.bottomLeft - arb.topLeft) / double(height);
        } else {
            return QvTest::FakeResponse{404, {}, "unknown"};
        }
        QvTest::FakeResponse response;
        response.status = status;
        response.headers = {{"Content-Type", "application/octet-stream"}};
        // One byte per voxel with x running fastest and no padding between rows, whatever the
        // width.
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) {
                const glm::dvec3 p = first + double(i) * xStep + double(j) * yStep;
                response.body += char(VoxelValue(p.x, p.y));
            }
        // Shortens the body while the status stays as set; the cut is limited to the body's size
        // so that the subtraction cannot wrap.
        response.body.resize(response.body.size() - size_t(std::min<int>(cutBytes, int(response.body.size()))));
        return response;
    }
    // An "arb" request's corners and resolution; resolution 0 when the path is not one.
    struct Arb {
        glm::dvec3 topLeft{0.0}, topRight{0.0}, bottomLeft{0.0};
        double resolution = 0.0;
    };
    static Arb ParseArb(const std::string& path) {
        // Each number is one capture group, so a point takes three: the points start at groups 1,
        // 4 and 7, and the resolution is group 10.
        static const std::string k_number = R"((-?[0-9.]+))";
        static const std::string k_point = k_number + "_" + k_number + "_" + k_number;
        static const std::regex k_arb("/api/node/[^/]+/[^/]+/arb/" + k_point + "/" + k_point + "/" + k_point + "/" +
                                      k_number);
        std::smatch match;
        Arb arb;
        // The default resolution of 0 tells callers that the path is no arb request; they test for
        // a value above 0 before using the corners.
        if (!std::regex_match(path, match, k_arb)) return arb;
        auto point = [&](int at) { return glm::dvec3(std::stod(match[at]), std::stod(match[at + 1]), std::stod(match[at + 2])); };
        arb.topLeft = point(1);
        arb.topRight = point(4);
        arb.bottomLeft = point(7);
        arb.resolution = std::stod(match[10]);
        return arb;
    }
    void Open() {
        // The flag is set under the mutex. Without it the change could fall between the waiter's
        // test and its sleep, and the wake-up would be lost until the timeout.
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        opened.notify_all();
    }
    std::vector<std::string> Paths() {
        std::vector<std::string> paths;
        for (const auto& request : server.Requests()) paths.push_back(request.path);
        return paths;
    }
};

// An axis-aligned xy plane with steps of one voxel. The position is the plane's centre, so a width
// of 8 around x = 0 begins at -4.
DVIDSliceParams Slice(glm::vec3 centre, int width, int height) {
    DVIDSliceParams params;
    params.centre = centre;
    params.normal = {0.0f, 0.0f, 1.0f};
    params.width = width;
    params.height = height;
    params.xStep = {1.0f, 0.0f, 0.0f};
    params.yStep = {0.0f, 1.0f, 0.0f};
    return params;
}

class DVIDGrabberTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        QvTest::StartTestRequestService();
        KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
    }
    void TearDown() override {
        glUseProgram(0);
        // Reset together with glUseProgram(0), so that the recorded program agrees with the GL
        // state when the next test starts.
        KZ::Shader::s_currentProgram = -1;
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        GLTest::TearDown();
    }
    // A metadata database whose current experiment names the given DVID fields.
    ProjectIO::DBAccessor Metadata(const std::string& server, const std::string& uuid, const std::string& name) {
        ProjectIO::DBAccessor db;
        // Each call gets its own path, because one test opens several databases in a loop and must
        // not see the fields of an earlier one.
        db.SetPath((m_dir / ("db" + std::to_string(m_databases++))).wstring());
        EXPECT_TRUE(db.Open({true, false}));
        // An empty argument leaves its key unwritten, so the grabber meets a missing field and not
        // one that holds an empty string.
        if (!server.empty()) db.PutString("default::dvid_server", server);
        if (!uuid.empty()) db.PutString("default::dvid_uuid", uuid);
        if (!name.empty()) db.PutString("default::dvid_datatypename", name);
        return db;
    }
    // The ids given here reappear in the expected paths as /abc123/grayscale/. Callers declare the
    // fake before the grabber, so it is still there while the grabber is being destroyed.
    std::shared_ptr<DVIDGrabber> Connected(FakeDVID& fake, DVIDGrabber::WorldMatrixSource worldMatrix = {}) {
        auto grabber = DVIDGrabber::Create(std::move(worldMatrix));
        grabber->OpenProjectFile(Metadata(fake.server.BaseURL(), "abc123", "grayscale"));
        return grabber;
    }
    // Pumps the frame-thread side until `done` holds (bounded).
    bool PumpUntil(DVIDGrabber& grabber, const std::function<bool()>& done) {
        return QvTest::WaitFor(
            [&] {
                // The condition is read right after each Update on the same thread, so `done` may
                // also record the states passed through on the way. The 15 seconds outlast the 10
                // for which the server may hold its first answer.
                grabber.Update(0.016f);
                return done();
            },
            std::chrono::seconds(15));
    }

    QvTest::ScratchDir m_dir;
    int m_databases = 0;
};

}  // namespace

TEST(DVIDImageServiceTest, AddressesAndRequestURLs) {
    const struct {
        const char* given;
        const char* normalised;
    } servers[] = {
        {"localhost:8000", "http://localhost:8000"},
        {"http://127.0.0.1:8000/", "http://127.0.0.1:8000"},
        {"HTTPS://emdata.example:443", "https://emdata.example:443"},
        {"ftp://host", ""},
        {"host:80/api?x", ""},
        {"host name", ""},
        {"user@host", ""},
        {"", ""},
        {"http://", ""},
    };
    // A missing scheme becomes http, an upper-case one is lowered and a trailing slash is dropped.
    // Anything with a path, a query, a space, a user name or another scheme gives an empty string,
    // as does an address without a host.
    for (const auto& s : servers) EXPECT_EQ(DVIDImageService::NormaliseServer(s.given), s.normalised) << s.given;

    // The slashes in the uuid are escaped as %2F, so it stays one path segment and cannot climb to
    // another part of the server.
    Platform::DVIDConfig config{"localhost:8000", "a/../b", "gray scale"};
    const double centre[3] = {100, 50, 9};
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    // Metadata never changes the shape of the request.
    EXPECT_EQ(DVIDImageService::PlaneURL(config, 512, 256, centre, x, y),
              "http://localhost:8000/api/node/a%2F..%2Fb/gray%20scale/raw/0_1/512_256/-156_-78_9");
    // Half the size is taken off along the plane's own axes: x is 100 - 5 = 95 and z is 9 - 10 =
    // -1, while y keeps its 50. The axis pair turns from 0_1 into 0_2.
    EXPECT_EQ(DVIDImageService::PlaneURL(config, 10, 20, centre, x, z),
              "http://localhost:8000/api/node/a%2F..%2Fb/gray%20scale/raw/0_2/10_20/95_50_-1");
    // Two of four steps of (0.5, 0.5, 0) back from the centre reach (99, 49), and four forward
    // from there (101, 51). The resolution is the step's length, the square root of 0.5.
    const double diagonal[3] = {0.5, 0.5, 0};
    EXPECT_EQ(DVIDImageService::PlaneURL(config, 4, 2, centre, diagonal, z),
              "http://localhost:8000/api/node/a%2F..%2Fb/gray%20scale/arb/99.000_49.000_8.000/101.000_51.000_8.000/"
              "99.000_49.000_10.000/0.707");
    // A plane whose first pixel lies between voxels is asked for where it is.
    const double between[3] = {100.5, 50, 8.25};
    // The steps follow the axes here too; it is the first pixel at 98.5, 49, 8.25 that rules out a
    // raw request.
    EXPECT_EQ(DVIDImageService::PlaneURL(config, 4, 2, between, x, y),
              "http://localhost:8000/api/node/a%2F..%2Fb/gray%20scale/arb/98.500_49.000_8.250/102.500_49.000_8.250/"
              "98.500_51.000_8.250/1.000");
    // Without pixels or without a uuid there is no request to make, which an empty URL reports.
    EXPECT_EQ(DVIDImageService::PlaneURL(config, 0, 20, centre, x, y), "");
    EXPECT_EQ(DVIDImageService::PlaneURL({"localhost:8000", "", "g"}, 4, 4, centre, x, y), "");
}

TEST(DVIDImageServiceTest, OnlyWholePlanesAreAccepted) {
    uint8_t buffer[12] = {};
    std::string error;
    const std::string twelve(12, '\x07');
    EXPECT_TRUE(DVIDImageService::DecodePlane(twelve, 200, 4, 3, buffer, &error));
    EXPECT_EQ(buffer[11], 7);
    // Comparing the body's length with width * height is not enough: -4 * -3 is also 12, 0 * 3
    // matches an empty body, and 65536 * 65536 wraps to 0 in 32 bits.
    const struct {
        std::string body;
        int status, width, height;
    } refused[] = {
        {twelve, 404, 4, 3}, {std::string(11, 'a'), 200, 4, 3}, {std::string(13, 'a'), 200, 4, 3},
        {"", 200, 0, 3},     {twelve, 200, -4, -3},               {twelve, 200, 1 << 16, 1 << 16},
    };
    for (const auto& r : refused) {
        // A refused answer must leave the caller's buffer as it was, so each row gets a zeroed one
        // to compare with.
        uint8_t untouched[12] = {};
        EXPECT_FALSE(DVIDImageService::DecodePlane(r.body, r.status, r.width, r.height, untouched, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(untouched[0], 0);
    }
}

TEST_F(DVIDGrabberTest, MetadataDecidesWhetherTheGrabberIsConfigured) {
    // Either field alone makes a grabber configured. That is less than a request needs, as
    // PlaneURL gives no URL while the uuid is empty.
    const struct {
        const char* server;
        const char* uuid;
        const char* name;
        bool configured;
    } cases[] = {
        {"", "", "", false},
        {"localhost:8000", "", "", true},
        {"", "", "grayscale", true},
    };
    for (const auto& c : cases) {
        auto grabber = DVIDGrabber::Create();
        grabber->OpenProjectFile(Metadata(c.server, c.uuid, c.name));
        EXPECT_EQ(grabber->IsConfigured(), c.configured) << c.server << c.name;
    }
    // A fresh grabber is empty and draws nothing: no corners yet, a 4 x 4 image.
    auto grabber = DVIDGrabber::Create();
    EXPECT_TRUE(grabber->GetQuadCorners().empty());
    EXPECT_EQ(grabber->GetTexture()->GetWidth(), 4);
    EXPECT_FALSE(grabber->IsVisible());
    grabber->RequestSlice(Slice({0, 0, 0}, 8, 8));  // unconfigured: ignored
    grabber->Update(0.0f);
    EXPECT_TRUE(grabber->GetQuadCorners().empty());
}

TEST_F(DVIDGrabberTest, ASliceArrivesWithItsCornersAndTextureTransform) {
    FakeDVID fake;
    auto grabber = Connected(fake);
    ASSERT_TRUE(grabber->IsConfigured());
    // Nothing is awaited for this call; the comparison with exactly one path below shows that it
    // never reached the server.
    grabber->RequestSlice(Slice({0, 0, 0}, 0, 8));  // width 0: no request
    // The fractions make this an arb plane. Its first corner is 100.7 - 256 = -155.3 and 50.2 -
    // 128 = -77.8, and the far ends lie 512 and 256 further on.
    DVIDSliceParams params = Slice({100.7f, 50.2f, 9.9f}, 512, 256);
    grabber->RequestSlice(params);
    ASSERT_TRUE(PumpUntil(*grabber, [&] { return !grabber->GetQuadCorners().empty(); }));
    ASSERT_EQ(fake.Paths(), std::vector<std::string>{"/api/node/abc123/grayscale/arb/-155.300_-77.800_9.900/"
                                                     "356.700_-77.800_9.900/-155.300_178.200_9.900/1.000"});
    const auto& corners = grabber->GetQuadCorners();
    const glm::vec3 expected[3] = {{-155.3f, -77.8f, 9.9f}, {356.7f, -77.8f, 9.9f}, {-155.3f, 178.2f, 9.9f}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(corners[size_t(i)][k], expected[i][k], 1e-3f) << i << k;
    // The plane's width and height, followed by half of each.
    EXPECT_EQ(grabber->GetTextureTransform(), glm::vec4(512, 256, 256, 128));
    EXPECT_EQ(grabber->GetTexture()->GetWidth(), 512);

    // MoveSlice(0) asks for the same slice again; MoveSlice(2) two steps along the normal.
    grabber->MoveSlice(0);
    // Waits until the server has the repeated request before moving on, so the paths arrive in a
    // known order and neither slice replaces the other while waiting.
    ASSERT_TRUE(fake.server.WaitForRequests(2, std::chrono::seconds(10)));
    grabber->MoveSlice(2);
    ASSERT_TRUE(fake.server.WaitForRequests(3, std::chrono::seconds(10)));
    // The centre goes from 9.9 to 11.9, so 11 tells the moved slice from the repeated one.
    ASSERT_TRUE(PumpUntil(*grabber, [&] { return grabber->GetSlice().centre.z > 11.0f; }));
    EXPECT_EQ(fake.Paths()[1], fake.Paths()[0]);
    EXPECT_EQ(fake.Paths()[2], "/api/node/abc123/grayscale/arb/-155.300_-77.800_11.900/356.700_-77.800_11.900/"
                               "-155.300_178.200_11.900/1.000");
}

TEST_F(DVIDGrabberTest, RequestsDuringAFetchLeaveOnlyTheLastWaiting) {
    FakeDVID fake;
    fake.holdFirst = true;
    auto grabber = Connected(fake);
    grabber->RequestSlice(Slice({0, 0, 1}, 8, 8));
    // The first fetch must be under way before the others are requested, or it could itself be the
    // one that is replaced.
    ASSERT_TRUE(fake.server.WaitForRequests(1, std::chrono::seconds(10)));
    // The grabber keeps one waiting slice: 3 replaces 2 and 4 replaces 3, which leaves two
    // requests for four calls.
    for (float z : {2.0f, 3.0f, 4.0f}) grabber->RequestSlice(Slice({0, 0, z}, 8, 8));
    fake.Open();
    std::vector<float> installed;
    ASSERT_TRUE(PumpUntil(*grabber, [&] {
        // The corners are empty until a first slice is in place, so this keeps the initial centre
        // out of the list. The first slice may or may not be seen before the last, hence one or
        // two entries.
        if (!grabber->GetQuadCorners().empty() &&
            (installed.empty() || installed.back() != grabber->GetSlice().centre.z))
            installed.push_back(grabber->GetSlice().centre.z);
        return grabber->GetSlice().centre.z == 4.0f;
    }));
    EXPECT_EQ(fake.Paths().size(), 2u);
    EXPECT_EQ(fake.Paths().back(), "/api/node/abc123/grayscale/raw/0_1/8_8/-4_-4_4");
    EXPECT_EQ(installed.back(), 4.0f);
    EXPECT_LE(installed.size(), 2u);
}

// A slice moved along a slanted normal is fetched where its quad is drawn: the server is asked
// for the plane centred on the moved centre, never on the voxel below it.
TEST_F(DVIDGrabberTest, MovedSlicesAreFetchedWhereTheyAreShown) {
    FakeDVID fake;
    auto grabber = Connected(fake);
    DVIDSliceParams params = Slice({0, 0, 0}, 8, 6);
    params.normal = {0.0f, 0.5f, 0.866f};
    grabber->RequestSlice(params);
    ASSERT_TRUE(PumpUntil(*grabber, [&] { return !grabber->GetQuadCorners().empty(); }));
    const struct {
        int steps;
        glm::vec3 centre;
    } moves[] = {{1, {0.0f, 0.5f, 0.866f}}, {1, {0.0f, 1.0f, 1.732f}}, {-2, {0.0f, 0.0f, 0.0f}}};
    // Counts the requests made so far, beginning with the slice at the origin.
    size_t asked = 1;
    for (const auto& move : moves) {
        SCOPED_TRACE(move.centre.y);
        grabber->MoveSlice(move.steps);
        ASSERT_TRUE(fake.server.WaitForRequests(++asked, std::chrono::seconds(10)));
        // The slice is taken over before the next move, so no fetch is still running and each move
        // leads to a request of its own.
        ASSERT_TRUE(PumpUntil(*grabber, [&] { return glm::distance(grabber->GetSlice().centre, move.centre) < 1e-5f; }));
        // The centre of the plane the server was asked for: a whole voxel asks for raw voxels.
        const std::string path = fake.Paths().back();
        glm::dvec3 centre(0.0);
        if (const FakeDVID::Arb arb = FakeDVID::ParseArb(path); arb.resolution > 0.0) {
            // Top right and bottom left are opposite corners, so their middle is the plane's
            // centre whatever its tilt.
            centre = (arb.topRight + arb.bottomLeft) / 2.0;
        } else {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(path, match, std::regex(R"(.*/raw/0_1/8_6/(-?\d+)_(-?\d+)_(-?\d+))"))) << path;
            // A raw path names the first voxel; half of 8 by 6 is added to get back to the centre.
            centre = glm::dvec3(std::stod(match[1]) + 4, std::stod(match[2]) + 3, std::stod(match[3]));
        }
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(centre[k], move.centre[k], 1e-3) << path;
    }
}

TEST_F(DVIDGrabberTest, AFailedFetchKeepsTheLastImage) {
    FakeDVID fake;
    auto grabber = Connected(fake);
    grabber->RequestSlice(Slice({0, 0, 5}, 6, 6));
    ASSERT_TRUE(PumpUntil(*grabber, [&] { return !grabber->GetQuadCorners().empty(); }));
    // A 6 x 6 plane has 36 bytes, so the second row sends 31 with status 200 and fails by its
    // length alone.
    const struct {
        const char* name;
        int status;
        int cut;
    } failures[] = {{"server error", 500, 0}, {"short answer", 200, 5}};
    int failed = 0;
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        fake.status = f.status;
        fake.cutBytes = f.cut;
        // The same slice is asked for each time: an earlier failure must not stop it from being
        // fetched again. The centre staying at 5 shows that a failed slice's position is not taken
        // over either.
        grabber->RequestSlice(Slice({0, 0, 9}, 6, 6));
        ++failed;
        ASSERT_TRUE(PumpUntil(*grabber, [&] { return grabber->GetFailedFetchCount() == failed; }));
        EXPECT_EQ(grabber->GetSlice().centre.z, 5.0f);
    }
    // No server at all: the address answers nothing.
    fake.server.Stop();
    grabber->RequestSlice(Slice({0, 0, 9}, 6, 6));
    // The count adds up over the grabber's life: the two answers refused above and this one
    // without a connection.
    ASSERT_TRUE(PumpUntil(*grabber, [&] { return grabber->GetFailedFetchCount() == 3; }));
    EXPECT_EQ(grabber->GetSlice().centre.z, 5.0f);
}

// The slice drawn head-on with an orthographic camera: each corner of the plane shows the
// quadrant of the stand-in volume it covers, also for a width that is not a multiple of 4.
TEST_F(DVIDGrabberTest, TheFetchedSliceIsDrawnWithItsCornersInPlace) {
    constexpr int k_side = 128;
    FakeDVID fake;
    // The owning project's world matrix moves the plane by (-8, 4) in the scene.
    glm::mat4 world = glm::translate(glm::mat4(1.0f), glm::vec3(-8.0f, 4.0f, 0.0f));
    // The matrix is read through a reference, so `world` is declared before the grabber and can be
    // changed later without telling it.
    auto grabber = Connected(fake, [&world] { return world; });
    grabber->SetVisible(true);
    // Rows of 50 bytes end off a 4-byte boundary, where OpenGL's default unpack alignment would
    // expect 52 and shear the image.
    grabber->RequestSlice(Slice({0.4f, 0.3f, 0.0f}, 50, 30));
    ASSERT_TRUE(PumpUntil(*grabber, [&] { return !grabber->GetQuadCorners().empty(); }));

    KZ::RenderTarget target;
    ASSERT_EQ(target.Init(k_side, k_side, false, false, true, false), 0);
    KZ::Camera camera;
    // 128 units across 128 pixels make one scene unit one pixel, with the origin at pixel 64.
    camera.SetMatrices(glm::mat4(1.0f), glm::ortho(-64.0f, 64.0f, -64.0f, 64.0f, -10.0f, 10.0f));
    target.Bind();
    glViewport(0, 0, k_side, k_side);
    // Colour conversion would change the grey values, which are compared with the voxels almost
    // directly.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    grabber->Render(&camera);
    std::vector<uint8_t> pixels(k_side * k_side * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, k_side, k_side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    target.Unbind();
    // Reads the red channel. glReadPixels starts with the bottom row, so y grows upwards as in the
    // scene and needs no flip.
    auto grey = [&](float sceneX, float sceneY) {
        const int x = int(sceneX + 64.0f), y = int(sceneY + 64.0f);
        return int(pixels[size_t((y * k_side + x) * 4)]);
    };
    // Plane corners in the scene: x from -32.6 to 17.4, y from -10.7 to 19.3.
    const struct {
        float x, y;
        int value;
    } probes[] = {
        {-30, -8, 40},  {15, -8, 100}, {-30, 17, 160}, {15, 17, 220},  // just inside each corner
        {-36, 0, 0},    {21, 0, 0},    {0, -14, 0},    {0, 23, 0},     // just outside each edge
    };
    for (const auto& p : probes) EXPECT_NEAR(grey(p.x, p.y), p.value, 3) << p.x << "," << p.y;

    // Hidden: nothing is drawn, wherever the project stands.
    world = glm::mat4(1.0f);
    grabber->SetVisible(false);
    target.Bind();
    // The target still holds the visible slice, so it is cleared before the hidden one is
    // rendered. With the identity matrix the plane would cover the probed origin with 220.
    glClear(GL_COLOR_BUFFER_BIT);
    grabber->Render(&camera);
    glReadPixels(0, 0, k_side, k_side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    target.Unbind();
    EXPECT_EQ(grey(0, 0), 0);
}
