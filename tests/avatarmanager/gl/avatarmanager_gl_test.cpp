// The avatar manager end to end: announced URLs served on loopback are fetched, cached, loaded
// and drawn; the picture's silhouette matches the head morphed on the CPU for the tabled
// mouth, blink and emotion weights.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include "avatarfixture.h"
#include "avatarmanager/avatarmanager.h"
#include "configsettings/configmanager.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "statesync/globalblock.h"
#include "statesync/sectiontable.h"
#include "statesync/worldstate.h"
#include "support/fakehttpserver.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"
#include "support/webtestsupport.h"

namespace {

// Side of the square test picture in pixels; the CPU and GPU masks share it and can be compared
// index by index.
constexpr int k_size = 128;
using Mask = std::vector<uint8_t>;

// Looks at the disk and not at the manager, so it tells a stored file from a loaded model.
bool Cached(const std::string& name) {
    return KZ::FileSystem::IsFile(std::filesystem::path("avatars") / name, KZ::Location::LocalAppData);
}

// The head morphed with four (target, weight) pairs, placed as the draw places it, projected
// and filled at pixel centres.
Mask CpuSilhouette(const AvatarFixture::Head& head, const int targets[4], const glm::vec4& weights,
                   const glm::mat4& placement, const glm::mat4& viewProjection) {
    // glm takes columns, so this is a half turn about y followed by a drop of 0.648. Vertex (0.15,
    // 0, 0) becomes (-0.15, -0.648, 0). It must follow the correction used by the draw, or every
    // silhouette is off.
    const glm::mat4 correction(glm::vec4(-1, 0, 0, 0), glm::vec4(0, 1, 0, 0), glm::vec4(0, 0, -1, 0),
                               glm::vec4(0, -0.648f, 0, 1));
    std::vector<glm::vec2> screen;
    for (size_t v = 0; v < head.positions.size(); ++v) {
        glm::vec3 p = head.positions[v];
        // Slots with weight 0 add nothing, whichever target they name.
        for (int i = 0; i < 4; ++i) p += weights[i] * head.targets[size_t(targets[i])][v];
        const glm::vec4 clip = viewProjection * placement * correction * glm::vec4(p, 1.0f);
        // Maps clip space from -1..1 to 0..128 pixels, so the middle lands on 64. Row 0 is the
        // bottom row, and the picture read from the GPU has to use the same order.
        screen.emplace_back((clip.x / clip.w * 0.5f + 0.5f) * k_size, (clip.y / clip.w * 0.5f + 0.5f) * k_size);
    }
    Mask mask(k_size * k_size, 0);
    // Twice the signed area of triangle a, b, p; the sign tells on which side of the edge the
    // point lies.
    auto edge = [](glm::vec2 a, glm::vec2 b, glm::vec2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
    for (size_t t = 0; t + 2 < head.indices.size(); t += 3) {
        const glm::vec2 a = screen[head.indices[t]], b = screen[head.indices[t + 1]], c = screen[head.indices[t + 2]];
        for (int y = 0; y < k_size; ++y)
            for (int x = 0; x < k_size; ++x) {
                const glm::vec2 p(x + 0.5f, y + 0.5f);
                const float e0 = edge(a, b, p), e1 = edge(b, c, p), e2 = edge(c, a, p);
                // Both signs are accepted because the half turn shows the triangles from behind,
                // which reverses their winding on screen. Centres exactly on an edge count as
                // covered.
                if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) mask[size_t(y * k_size + x)] = 1;
            }
    }
    return mask;
}

// Walks the length of a, so both masks must have the same size.
int Differences(const Mask& a, const Mask& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

// A plain sum is the covered area because mask entries are only 0 or 1.
int Area(const Mask& a) {
    int n = 0;
    for (uint8_t v : a) n += v;
    return n;
}

// Holds the state the manager sees through its services: the world, the local user's number and
// the occupied slots. The services refer to these members, so a manager must be gone before the
// fixture is; the tests keep theirs as locals.
class AvatarManagerTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        QvTest::LoadShippedRenders();
        QvTest::StartTestRequestService();
        m_world.Reset();
        m_world.SetChanged(true);
    }
    void TearDown() override {
        // Released by hand, because as a member the target would otherwise live on until after the
        // base class has torn down.
        m_target.reset();
        GLTest::TearDown();
    }
    AvatarManager::Services Services() {
        AvatarManager::Services s;
        // The lambdas read the members at each call, so a later change to m_userId or m_slots
        // reaches a manager that already exists.
        s.userId = [this] { return m_userId; };
        s.clientSlots = [this] { return m_slots; };
        s.narrationState = [] { return 0; };
        s.worldState = &m_world;
        return s;
    }
    // Does what a peer joining in that slot would do: URL, version byte and slot bit. The slot
    // must be 0 to 31.
    void Announce(int slot, const std::string& url, uint8_t version) {
        std::vector<std::string> urls;
        // The list is read, changed and written back whole, so earlier announcements survive.
        m_world.GetSections().Read(StateSync::Section::UserAvatarURLs, urls);
        urls.resize(32);
        urls[size_t(slot)] = url;
        m_world.GetSections().Write(StateSync::Section::UserAvatarURLs, urls);
        m_world.Write<uint8_t>(StateSync::Global::k_userAvatarVersions + uint32_t(slot), version);
        // Slot 3 sets the value 8, turning the initial 0b10 into 0b1010.
        m_slots |= 1u << slot;
    }
    // Frames without time passing until `done`, or false after ten seconds of wall time.
    bool Pump(AvatarManager& m, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is tested before the first frame, so one that already holds returns
        // without an Update. Conditions that look at pending counts therefore need something more
        // to show that work has begun.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            m.Update(0.0f);
            // Gives the server and any background work time to run between frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    Mask Render(AvatarManager& m, int slot, const glm::mat4& placement, float mouth, int emotion) {
        if (!m_target) m_target = std::make_unique<QvTest::OffscreenTarget>(k_size);
        const std::vector<uint8_t> rgba = m_target->Picture([&] { m.Draw(&m_camera, slot, placement, mouth, emotion); });
        Mask mask(k_size * k_size, 0);
        // A pixel counts as covered when any of its four bytes is non-zero, so the background has
        // to be cleared to zero in all channels.
        for (size_t i = 0; i < mask.size(); ++i) mask[i] = (rgba[i * 4] | rgba[i * 4 + 1] | rgba[i * 4 + 2] | rgba[i * 4 + 3]) != 0;
        return mask;
    }
    void UseCamera() {
        // From a distance of 1 with a 45 degree view, half the picture height covers 0.414 units.
        // The head reaches 0.15 from its middle, about 23 pixels each way, and an open mouth goes
        // down to -0.39, still inside the picture.
        m_view = glm::lookAt(glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f), glm::vec3(0, 1, 0));
        m_projection = glm::perspective(glm::radians(45.0f), 1.0f, 0.1f, 10.0f);
        m_camera.SetMatrices(m_view, m_projection);
    }

    StateSync::WorldState m_world;
    int m_userId = 1;
    // Bit 1 is the slot of the local user, matching m_userId.
    uint32_t m_slots = 0b10;
    KZ::Camera m_camera;
    glm::mat4 m_view{1.0f}, m_projection{1.0f};
    std::unique_ptr<QvTest::OffscreenTarget> m_target;
};

TEST_F(AvatarManagerTest, AnnouncedAvatarsAreFetchedCachedSharedAndDrawnAsTheMorphedHead) {
    QvTest::ScratchHome home;
    const AvatarFixture::Head head = AvatarFixture::MakeHead();
    // The handler keeps a reference to head, so head is declared first and outlives the server.
    QvTest::FakeHttpServer server([&head](const QvTest::FakeRequest& r) {
        QvTest::FakeResponse response;
        if (r.path == "/heads/face.glb") {
            response.body = head.glb;
        } else {
            response.status = 404;
            response.body = "no such head";
        }
        return response;
    });
    const std::string url = server.BaseURL() + "/heads/face.glb";
    AvatarManager avatars(Services());
    EXPECT_FALSE(avatars.HasUserAvatar(3));
    Announce(3, url, 5);
    ASSERT_TRUE(Pump(avatars, [&] { return avatars.HasUserAvatar(3); }));
    EXPECT_TRUE(Cached("face.5.glb"));
    EXPECT_EQ(avatars.GetAvatarName(3), "face.5.glb");
    EXPECT_EQ(server.RequestCount(), 1);
    // A second slot with the same file takes the loaded model: no transfer, no load.
    const int loads = avatars.GetLoadsStarted();
    Announce(4, url, 5);
    // One frame without waiting is enough, since the model of face.5.glb is already in memory.
    avatars.Update(0.0f);
    EXPECT_TRUE(avatars.HasUserAvatar(4));
    EXPECT_EQ(avatars.GetLoadsStarted(), loads);
    EXPECT_EQ(server.RequestCount(), 1);
    // The local user's own entry is never fetched for itself.
    Announce(1, server.BaseURL() + "/heads/self.glb", 0);
    // Several frames give a wrongly started request the chance to show up.
    for (int i = 0; i < 5; ++i) avatars.Update(0.0f);
    EXPECT_EQ(server.RequestCount(), 1);

    // The picture: the silhouette of the head morphed on the CPU, for each row of the table.
    UseCamera();
    // The 0.648 cancels the drop in the correction matrix and brings the head to the middle. The
    // 0.02 moves it about three pixels sideways, so a mirrored picture would not match.
    const glm::mat4 placement = glm::translate(glm::mat4(1.0f), glm::vec3(0.02f, 0.648f, 0.0f));
    struct Case {
        int emotion;
        float voice;
    };
    // Kept in the order of the cases below. The comparisons after the loop use fixed positions, so
    // a new case belongs at the end.
    std::vector<Mask> seen;
    for (const Case c : {Case{0, 0.0f}, Case{0, 0.7f}, Case{0, 0.1f}, Case{1, 0.2f}, Case{2, 0.0f}, Case{3, 0.3f},
                         Case{4, 0.0f}, Case{5, 0.5f}, Case{9, 0.0f}}) {
        SCOPED_TRACE("emotion " + std::to_string(c.emotion) + " voice " + std::to_string(c.voice));
        const Avatar::Expression e = Avatar::ExpressionOf(c.emotion);
        // Only frames of zero length have run, so no blink has started and the CPU weights need no
        // blink term.
        const Mask cpu = CpuSilhouette(head, e.indices, Avatar::ShaderWeights(e, c.voice, true), placement,
                                       m_projection * m_view);
        const Mask gpu = Render(avatars, 3, placement, c.voice, c.emotion);
        // Without this, two empty pictures would count as a match.
        ASSERT_GT(Area(cpu), 200);
        // Only pixels whose centres lie on an edge may differ.
        EXPECT_LE(Differences(cpu, gpu), Area(cpu) / 50) << "area " << Area(cpu) << " gpu " << Area(gpu);
        seen.push_back(cpu);
    }
    // The rows draw different faces: the check above would notice a weight gone wrong.
    EXPECT_GT(Differences(seen[0], seen[1]), Area(seen[0]) / 10);
    // Entry 5 is emotion 3 with its frown and sheared rows; entry 7 below is emotion 5 with raised
    // eyes.
    EXPECT_GT(Differences(seen[0], seen[5]), Area(seen[0]) / 10);
    EXPECT_GT(Differences(seen[0], seen[7]), Area(seen[0]) / 10);
    EXPECT_EQ(Differences(seen[3], seen[6]) > 0, true);  // happy with a voice, party without
}

TEST_F(AvatarManagerTest, FailedTransfersAndBadFilesAreRetriedWithBackOffAndLogged) {
    QvTest::ScratchHome home;
    // The file transfers without trouble and fails only in the model check, which separates a bad
    // load from a failed download.
    const std::string bad = AvatarFixture::EditJson(AvatarFixture::MakeHead().glb, [](Json::Value& j) {
        for (Json::Value& a : j["accessors"])
            if (a.isMember("sparse")) a["sparse"]["count"] = 1000;
    });
    int missing = 0, broken = 0;
    // The handler may run on another thread, so the counters are read and written under this lock.
    std::mutex counts;
    QvTest::FakeHttpServer server([&](const QvTest::FakeRequest& r) {
        std::lock_guard<std::mutex> lock(counts);
        QvTest::FakeResponse response;
        if (r.path == "/bad.glb") {
            ++broken;
            response.body = bad;
        } else {
            ++missing;
            response.status = 404;
        }
        return response;
    });
    AvatarManager avatars(Services());
    QvTest::LogRecorder log;
    Announce(5, server.BaseURL() + "/missing.glb", 1);
    Announce(7, server.BaseURL() + "/bad.glb", 2);
    Announce(8, "file:///etc/passwd", 0);
    Announce(9, "ftp://" + server.BaseURL().substr(7) + "/bad.glb", 0);
    // The pending counts are zero before the first frame too, so the 404 and the log line have to
    // prove that both attempts took place. The lock is held only while testing, never during
    // Update, so the handler can get on.
    ASSERT_TRUE(Pump(avatars, [&] {
        std::lock_guard<std::mutex> lock(counts);
        return missing == 1 && avatars.GetPendingDownloads() == 0 && avatars.GetPendingLoads() == 0 &&
               log.Contains("Failed to load the avatar.");
    }));
    EXPECT_TRUE(log.Contains("Err: "));
    // The transfer worked, so the file stays in the cache even though its model was refused. A
    // later try reads it from there.
    EXPECT_TRUE(Cached("bad.2.glb"));
    EXPECT_FALSE(avatars.HasUserAvatar(7));
    const int loads = avatars.GetLoadsStarted();
    // A second of frames: neither the transfer nor the load is tried again yet.
    for (int frame = 0; frame < 60; ++frame) {
        // Sixty steps add up to one second of frame time, which must still lie inside the waiting
        // period.
        avatars.Update(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        std::lock_guard<std::mutex> lock(counts);
        EXPECT_EQ(missing, 1);
        EXPECT_EQ(broken, 1);
    }
    EXPECT_EQ(avatars.GetLoadsStarted(), loads);
    // Later they are, each once more.
    avatars.Update(1.5f);
    // About 2.5 seconds of frame time have now passed and the pump adds none, so the second
    // attempts must come from time already counted.
    ASSERT_TRUE(Pump(avatars, [&] {
        std::lock_guard<std::mutex> lock(counts);
        return missing == 2 && avatars.GetPendingDownloads() == 0 && avatars.GetPendingLoads() == 0;
    }));
    // One more load is the cached bad file being tried again; the missing file never gets as far
    // as loading.
    EXPECT_EQ(avatars.GetLoadsStarted(), loads + 1);
    // Addresses that are not http or https were never fetched, nor anything written for them.
    EXPECT_FALSE(Cached("passwd0.glb"));
    // These are the names the cache rule would give: passwd has no dot and becomes passwd0.glb,
    // while bad.glb with version 0 becomes bad.0.glb.
    EXPECT_FALSE(Cached("bad.0.glb"));
    // Two requests for the missing file and one for the bad file.
    EXPECT_EQ(server.RequestCount(), 3);
}

TEST_F(AvatarManagerTest, TheLocalAvatarCountsItsVersionsLoadsAndBlinks) {
    QvTest::ScratchHome home;
    const AvatarFixture::Head head = AvatarFixture::MakeHead();
    QvTest::FakeHttpServer server([&head](const QvTest::FakeRequest&) {
        QvTest::FakeResponse response;
        response.body = head.glb;
        return response;
    });
    // User number 0 is the offline state in this test, so announced avatars must be left alone.
    m_userId = 0;
    // Draws the blink interval the manager will draw, then seeds again so that it gets the same
    // number. Another call to rand before the manager's own would break the match.
    std::srand(4242);
    const float interval = Avatar::BlinkInterval(std::rand());
    std::srand(4242);
    AvatarManager avatars(Services());
    const std::string first = server.BaseURL() + "/me.glb";
    ConfigManager::SetStringVariable("avatarGlbURL", "");
    // A version other than 0 is planted so that the 0 expected after the first download shows a
    // reset.
    ConfigManager::SetIntVariable("avatarGlbVersion", 7);
    EXPECT_FALSE(avatars.DownloadAvatar("ftp://example/me.glb"));
    EXPECT_EQ(server.RequestCount(), 0);
    // A new URL starts at version 0; the same URL counts up and wraps after 255.
    ASSERT_TRUE(avatars.DownloadAvatar(first, 9));
    EXPECT_EQ(ConfigManager::GetStringVariable("avatarGlbURL"), first);
    // The 9 passed with the call does not become the version.
    EXPECT_EQ(ConfigManager::GetIntVariable("avatarGlbVersion"), 0);
    ASSERT_TRUE(avatars.DownloadAvatar(first));
    EXPECT_EQ(ConfigManager::GetIntVariable("avatarGlbVersion"), 1);
    ConfigManager::SetIntVariable("avatarGlbVersion", 255);
    ASSERT_TRUE(avatars.DownloadAvatar(first));
    EXPECT_EQ(ConfigManager::GetIntVariable("avatarGlbVersion"), 0);
    // The next URL differs from the stored one, so 40 must give way to 0 and not count on to 41.
    ConfigManager::SetIntVariable("avatarGlbVersion", 40);
    ASSERT_TRUE(avatars.DownloadAvatar(server.BaseURL() + "/other.glb"));
    EXPECT_EQ(ConfigManager::GetIntVariable("avatarGlbVersion"), 0);
    // The local avatar has one fixed file name, whatever its URL and version.
    EXPECT_TRUE(Cached("avatar.glb"));
    // Slot -1 asks for the local user's own avatar.
    ASSERT_TRUE(Pump(avatars, [&] { return avatars.HasUserAvatar(-1); }));
    // Offline, Update only pumps completions and timers: nothing announced is fetched.
    Announce(3, first, 0);
    for (int i = 0; i < 5; ++i) avatars.Update(0.0f);
    // The four accepted downloads account for every request; the ftp address and slot 3 added
    // none.
    EXPECT_EQ(server.RequestCount(), 4);

    // The eyes close as the local timer runs down to 0.2 seconds.
    UseCamera();
    const glm::mat4 placement = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.648f, 0.0f));
    // Leaves 0.2 seconds on the timer, where the eyes are fully closed. The earlier frames had
    // zero length, so the whole interval is still to run.
    const float step = interval - 0.2f;
    float timer = interval;
    timer -= step;
    avatars.Update(step);
    const Avatar::Expression neutral = Avatar::ExpressionOf(0);
    glm::vec4 weights = Avatar::ShaderWeights(neutral, 0.0f, true);
    // The second slot of the neutral face is target 2 with table weight 0. The blink weight takes
    // its place and lifts the top row by up to 0.10.
    weights.y = Avatar::BlinkWeight(timer);
    // Rounding in the subtraction may miss 0.2 slightly, so this makes sure the face under test is
    // nearly shut.
    ASSERT_GT(weights.y, 0.9f);
    const Mask cpu = CpuSilhouette(head, neutral.indices, weights, placement, m_projection * m_view);
    const Mask gpu = Render(avatars, -1, placement, 0.0f, 0);
    EXPECT_LE(Differences(cpu, gpu), Area(cpu) / 50);
    const Mask open = CpuSilhouette(head, neutral.indices, Avatar::ShaderWeights(neutral, 0.0f, true), placement,
                                    m_projection * m_view);
    // The blink makes the silhouette about a third larger, so a draw that ignored the timer would
    // fail here.
    EXPECT_GT(Differences(open, gpu), Area(open) / 10);
    // An angry face never blinks.
    const Avatar::Expression angry = Avatar::ExpressionOf(3);
    // The timer still stands at closed eyes. For emotion 3 the second slot is the frown at 0.75,
    // which a blink weight written there would replace.
    const Mask angryCpu = CpuSilhouette(head, angry.indices, Avatar::ShaderWeights(angry, 0.0f, true), placement,
                                        m_projection * m_view);
    EXPECT_LE(Differences(angryCpu, Render(avatars, -1, placement, 0.0f, 3)), Area(angryCpu) / 50);
}

}  // namespace
