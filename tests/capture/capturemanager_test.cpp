// The capture manager's frame hooks and clock with a fake renderer and a fake session: who
// renders (off screen, stereo, the window), what reaches the receiver, when a capture starts
// and ends, and how a video moves the scene to its frames' times.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "capture/capturemanager.h"
#include "capture/capturereciever.h"
#include "capture/capturesource.h"
#include "capture/snapshotcapturereceiver.h"
#include "configsettings/configmanager.h"
#include "voxels/raster.h"
#include "narration/narrationplayer.h"
#include "presentations/presentationmanager.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"

namespace {

// Renders a raster of the asked size and type and notes each call.
class FakeRenderer : public CaptureSource {
public:
    struct Call {
        std::string kind;
        glm::ivec2 size;
        bool alpha;
        float fieldOfView;
    };
    Raster OffScreenRender(glm::ivec2 size, bool alpha, float fieldOfView) override {
        calls.push_back({"mono", size, alpha, fieldOfView});
        return Make(size, alpha);
    }
    Raster OffScreenRenderStereoVR(glm::ivec2 size, bool alpha) override {
        calls.push_back({"stereo", size, alpha, 0.0f});
        return Make(size, alpha);
    }
    Raster GrabOnScreenFrame(glm::ivec2 size, bool alpha) override {
        calls.push_back({"window", size, alpha, 0.0f});
        return Make(size, alpha);
    }
    std::vector<Call> calls;

private:
    static Raster Make(glm::ivec2 size, bool alpha) {
        return Raster::ConstructEmpty(alpha ? Raster::RGBA8 : Raster::RGB8, glm::ivec3(size, 1));
    }
};

// A receiver whose every answer the test sets; it records what it is handed.
class ScriptedReceiver : public CaptureReciever {
public:
    void Update(float) override { ++updates; }
    void PushFrame(Raster frame) override {
        frames.push_back(frame);
        ++step;
    }
    void PushAudioBuffer(const void*, int bytes) override { audioBytes += bytes; }
    bool IsFrameNeeded() const override { return frameNeeded; }
    bool IsDone() const override { return done; }
    bool IsOffscreen() const override { return offscreen; }
    glm::ivec2 GetSize() const override { return size; }
    bool IsAlphaNeeded() const override { return false; }
    float GetNextFrameTime() const override { return float(step) / 30.0f; }
    float GetFOV() const override { return 75.0f; }

    std::vector<Raster> frames;
    int updates = 0, step = 0, audioBytes = 0;
    bool frameNeeded = true, done = false, offscreen = true;
    glm::ivec2 size{64, 48};
};

// The session the manager reaches: key frames, narration, presentation, room, drone.
struct FakeSession {
    bool shouldStart = false, capturing = false, progressBar = false, menusDirty = false;
    int captureSwitches = 0, displayUpdates = 0;
    std::vector<std::pair<int, bool>> keyFrameTimes;
    StateSync::WorldState world;
    NarrationPlayer narration{PlayerServices()};
    PresentationManager presentation;
    std::shared_ptr<CaptureReciever> drone;

    NarrationPlayer::Services PlayerServices() {
        NarrationPlayer::Services s;
        s.worldState = &world;
        s.isCapturing = [this] { return capturing; };
        return s;
    }
    // A narration playing whose one frame lies far ahead: its clock runs, nothing replays.
    void PlayNarration() {
        KZ::FileHandle recording(std::make_shared<KZ::MemoryFileAppenable>(), "");
        recording.WriteDouble(1000.0);
        recording.WriteInt(0);
        ASSERT_TRUE(narration.PlayPresentation("Tour", recording));
    }

    CaptureManager::Services Services() {
        CaptureManager::Services s;
        s.shouldStartCapture = [this] { return shouldStart; };
        s.setShouldStartCapture = [this](bool start) { shouldStart = start; };
        s.isCapturing = [this] { return capturing; };
        s.setIsCapturing = [this](bool on) {
            capturing = on;
            ++captureSwitches;
        };
        s.setKeyFrameTime = [this](int time, bool apply) { keyFrameTimes.emplace_back(time, apply); };
        s.setMenusDirty = [this](bool a, bool b) { menusDirty = a && b; };
        s.narrationPlayer = [this] { return &narration; };
        s.presentationManager = [this] { return &presentation; };
        s.worldState = [this] { return static_cast<const StateSync::WorldState*>(&world); };
        s.updateDisplayContent = [this] { ++displayUpdates; };
        s.hasProgressBar = [this] { return progressBar; };
        s.closeProgressBar = [this] { progressBar = false; };
        s.droneReceiver = [this] { return drone; };
        return s;
    }
};

class CaptureManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigManager::SetStringVariable("videoCaptureMode", "mp4");
        m_session.world.Reset();
    }
    // One application frame: update, then the draw's two hooks.
    void Frame() {
        m_capture.Update(1.0f / 60.0f);
        m_capture.DoOffScreenRender(m_renderer);
        m_capture.OnScreenRenderDone(m_renderer);
    }

    FakeSession m_session;
    CaptureManager m_capture{m_session.Services()};
    FakeRenderer m_renderer;
};

TEST_F(CaptureManagerTest, WithoutAReceiverAFrameChangesNothing) {
    Frame();
    int samples[4] = {};
    m_capture.PushAudioBuffer(samples, sizeof(samples));
    EXPECT_TRUE(m_renderer.calls.empty());
    EXPECT_FALSE(m_capture.GetLastRaster().Valid());
    EXPECT_EQ(m_session.captureSwitches, 0);
}

// A 640 x 480 snapshot without alpha: one off-screen RGB frame at 60 degrees, its callback
// once, removed by the next update, the frame kept as the last raster.
TEST_F(CaptureManagerTest, ASnapshotTakesOneOffScreenFrameAndIsRemovedByTheNextUpdate) {
    std::vector<Raster> got;
    m_capture.SetReciever(std::make_shared<SnapshotCaptureReceiver>(glm::ivec2(640, 480), false,
                                                                    [&got](Raster frame) { got.push_back(frame); }));
    Frame();
    ASSERT_EQ(m_renderer.calls.size(), 1u);
    EXPECT_EQ(m_renderer.calls[0].kind, "mono");
    EXPECT_EQ(m_renderer.calls[0].size, glm::ivec2(640, 480));
    EXPECT_FALSE(m_renderer.calls[0].alpha);
    EXPECT_FLOAT_EQ(m_renderer.calls[0].fieldOfView, 60.0f);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].GetDataType(), Raster::RGB8);
    EXPECT_EQ(got[0].GetSize(), glm::ivec3(640, 480, 1));
    EXPECT_NE(m_capture.GetCaptureReceiver(), nullptr) << "removed by the next update, not at once";
    Frame();
    EXPECT_EQ(m_capture.GetCaptureReceiver(), nullptr);
    EXPECT_EQ(got.size(), 1u);
    EXPECT_EQ(m_renderer.calls.size(), 1u);
    EXPECT_EQ(m_capture.GetLastRaster().GetBuffer(), got[0].GetBuffer());
    EXPECT_EQ(m_session.captureSwitches, 0) << "a snapshot is no video capture";
}

// Where a receiver's frames come from, by its answers and the capture mode.
TEST_F(CaptureManagerTest, TheFrameSourceFollowsTheReceiverAndTheMode) {
    struct Case {
        const char* name;
        bool offscreen;
        bool capturing;
        const char* mode;
        std::vector<std::string> expected;
    } const k_cases[] = {
        {"window receiver", false, false, "mp4", {"window"}},
        {"snapshot, phone stereo", true, false, "Stereo for Phone", {"mono"}},
        {"video, phone stereo", true, true, "Stereo for Phone", {"stereo"}},
        {"video, PC stereo", true, true, "Stereo for PC", {"stereo"}},
        {"video, other mode", true, true, "Stereo", {"mono"}},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.name);
        m_renderer.calls.clear();
        ConfigManager::SetStringVariable("videoCaptureMode", c.mode);
        m_session.capturing = c.capturing;
        auto receiver = std::make_shared<ScriptedReceiver>();
        receiver->offscreen = c.offscreen;
        m_capture.SetReciever(receiver);
        m_capture.DoOffScreenRender(m_renderer);
        m_capture.OnScreenRenderDone(m_renderer);
        std::vector<std::string> kinds;
        for (const auto& call : m_renderer.calls) kinds.push_back(call.kind);
        EXPECT_EQ(kinds, c.expected);
        ASSERT_EQ(receiver->frames.size(), 1u);
        EXPECT_EQ(receiver->frames[0].GetSize(), glm::ivec3(receiver->size, 1));
        if (kinds == std::vector<std::string>{"mono"}) {
            EXPECT_FLOAT_EQ(m_renderer.calls[0].fieldOfView, 75.0f);
        }
    }
}

// A requested start renders nothing and switches the key frames into capturing, once; the
// next frame renders, and the video's clock moves the key-frame time frame by frame.
TEST_F(CaptureManagerTest, AKeyFrameVideoStartsAFrameLateAndSetsTheTimeOfEachFrame) {
    auto video = std::make_shared<ScriptedReceiver>();
    m_capture.SetReciever(video);
    m_session.shouldStart = true;
    Frame();
    EXPECT_TRUE(m_renderer.calls.empty());
    EXPECT_TRUE(m_session.capturing);
    EXPECT_FALSE(m_session.shouldStart);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(m_session.captureSwitches, 1) << "the render settings are saved once";
    EXPECT_EQ(video->frames.size(), 3u);
    const std::vector<std::pair<int, bool>> expected{{0, true}, {33, true}, {66, true}};
    EXPECT_EQ(m_session.keyFrameTimes, expected);

    // Done: capturing ends, the time goes back without the tracks, the menus refresh, and
    // the drone's receiver takes over in the same update; the progress bar closes.
    auto drone = std::make_shared<ScriptedReceiver>();
    m_session.drone = drone;
    m_session.progressBar = true;
    video->done = true;
    const int updates = video->updates;
    m_capture.Update(0.016f);
    EXPECT_FALSE(m_session.capturing);
    EXPECT_EQ(m_session.keyFrameTimes.back(), std::make_pair(0, false));
    EXPECT_TRUE(m_session.menusDirty);
    EXPECT_EQ(m_session.displayUpdates, 1);
    EXPECT_EQ(m_capture.GetCaptureReceiver(), drone);
    EXPECT_FALSE(m_session.progressBar);
    EXPECT_EQ(video->updates, updates) << "a finished receiver gets no update";
}

// While a narration video is captured and the narrator's head is not yet in the shared
// state, each frame pushes an empty raster and the last raster stays; once the head and the
// viewer are in place, pictures flow; the narration is stepped to the video's clock.
TEST_F(CaptureManagerTest, ANarrationVideoSkipsFramesUntilTheReplayIsInPlace) {
    auto video = std::make_shared<ScriptedReceiver>();
    m_capture.SetReciever(video);
    m_session.capturing = true;
    m_session.PlayNarration();
    Frame();
    Frame();
    ASSERT_EQ(video->frames.size(), 2u);
    EXPECT_FALSE(video->frames[0].Valid());
    EXPECT_FALSE(video->frames[1].Valid());
    EXPECT_FALSE(m_capture.GetLastRaster().Valid());
    EXPECT_NEAR(m_session.narration.GetElapsedSeconds(), 1.0 / 30.0, 1e-6) << "stepped to the second frame's time";
    EXPECT_TRUE(m_session.keyFrameTimes.empty()) << "a narration video leaves the key-frame time alone";

    m_session.world.Write<glm::mat4>(StateSync::Global::k_headTransform,
                                     glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 1.6f)));
    Frame();
    EXPECT_FALSE(video->frames.back().Valid()) << "the viewer is not placed yet";
    // The replay places the viewer once the narrator's viewer position has arrived.
    m_session.world.Write<glm::vec3>(StateSync::Global::k_narrationViewerPosition, glm::vec3(0.0f, 0.0f, 1.6f));
    Frame();
    EXPECT_TRUE(m_session.narration.GetHasAppliedViewerPosition());
    EXPECT_TRUE(video->frames.back().Valid());
    EXPECT_TRUE(m_capture.GetLastRaster().Valid());
}

// A presentation video steps the narration by the video time less the seconds already
// played: the earlier narrations and the current one's own.
TEST_F(CaptureManagerTest, APresentationVideoStepsTheNarrationAgainstThePresentationsSeconds) {
    auto video = std::make_shared<ScriptedReceiver>();
    video->step = 72;  // 2.4 s into the video
    m_capture.SetReciever(video);
    m_session.capturing = true;
    m_session.PlayNarration();
    m_session.presentation.Play();
    m_session.presentation.AddPlayedNarration(2.0f);
    m_capture.Update(0.016f);
    EXPECT_NEAR(m_session.narration.GetElapsedSeconds(), 0.4, 1e-5);
    m_capture.Update(0.016f);
    EXPECT_NEAR(m_session.narration.GetElapsedSeconds(), 0.4, 1e-5) << "already at the video's time";
}

TEST_F(CaptureManagerTest, AudioGoesToTheReceiverAndAReplacedReceiverIsReleased) {
    auto first = std::make_shared<ScriptedReceiver>();
    std::weak_ptr<ScriptedReceiver> watch = first;
    m_capture.SetReciever(first);
    std::vector<int16_t> block(1354);
    m_capture.PushAudioBuffer(block.data(), 2708);
    EXPECT_EQ(first->audioBytes, 2708);
    first.reset();
    m_capture.SetReciever(std::make_shared<ScriptedReceiver>());
    EXPECT_TRUE(watch.expired());
}

TEST_F(CaptureManagerTest, TheDiscardReceiverIsDoneOnlyWhenToldAndWantsNoAlpha) {
    DiscardCaptureReceiver discard(glm::ivec2(870, 546));
    EXPECT_FALSE(discard.IsDone());
    EXPECT_FALSE(discard.IsAlphaNeeded());
    EXPECT_FLOAT_EQ(discard.GetFOV(), 75.0f);
    EXPECT_FLOAT_EQ(discard.GetNextFrameTime(), -1.0f);
    discard.SetDone();
    EXPECT_TRUE(discard.IsDone());
    discard.ClearDone();
    EXPECT_FALSE(discard.IsDone());
    discard.SetSize(glm::ivec2(10, 20));
    EXPECT_EQ(discard.GetSize(), glm::ivec2(10, 20));
}

}  // namespace
