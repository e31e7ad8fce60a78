// The spatial audio scene on OpenAL's null back end, with microphones of our own behind the
// capture seam: the tones, the microphone's block and where it goes in each state, which
// voices play from the world state, join and leave tones at the users' heads, and a long run
// across a context swap and a vanishing microphone without an OpenAL error.
#include <gtest/gtest.h>

#include <AL/al.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "audio/audiodeviceselector.h"
#include "audio/audiorecorder.h"
#include "audio/audioscene.h"
#include "audio/audiosource.h"
#include "audiotestsupport.h"
#include "configsettings/configmanager.h"
#include "kzframework/kzkeys.h"
#include "kzframework/kzscramble.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"
#include "support/testsupport.h"

namespace {

// Every test plays on the null back end: no sound server, no card.
const int s_nullDevice = setenv("ALSOFT_DRIVERS", "null", 1);

using AudioTest::FakeMicrophones;
using Block = std::vector<int16_t>;

struct Rig {
    StateSync::WorldState state;
    int client = 0;
    uint32_t slots = 0;
    int user = -1;
    int narration = 0;
    bool redubbing = false;
    bool drone = false;
    bool capturing = false;
    std::vector<Block> shared, redubbed, captured;
    std::vector<int> capturedSlots;
    std::shared_ptr<FakeMicrophones> mics =
        std::make_shared<FakeMicrophones>(std::vector<std::string>{"Fake Mic", "Other Mic"}, "Fake Mic");
    std::unique_ptr<AudioRecorder> recorder;
    std::unique_ptr<AudioScene> scene;

    Rig() {
        (void)s_nullDevice;
        state.Reset();
    }

    AudioScene& Make() {
        AudioScene::Services s;
        s.worldState = &state;
        s.clientState = [this] { return client; };
        s.clientSlots = [this] { return slots; };
        s.userId = [this] { return user; };
        s.shareVoice = [this](const int16_t* b, int bytes, double) { shared.emplace_back(b, b + bytes / 2); };
        s.narrationState = [this] { return narration; };
        s.isRedubbing = [this] { return redubbing; };
        s.redubVoice = [this](const int16_t* b, int bytes, double) { redubbed.emplace_back(b, b + bytes / 2); };
        s.isDroneEnabled = [this] { return drone; };
        s.isKeyFrameCapturing = [this] { return capturing; };
        s.captureVoice = [this](const int16_t* b, int bytes) { captured.emplace_back(b, b + bytes / 2); };
        s.listenerCentre = [] { return glm::vec3(0.0f, 0.0f, 1.5f); };
        s.seatTransform = [](glm::mat4& head, int slot, int) { head = glm::translate(glm::mat4(1.0f), glm::vec3(slot, 9, 0)); };
        s.recorder = recorder.get();
        s.captureCalls = mics;
        scene = std::make_unique<AudioScene>(std::move(s));
        return *scene;
    }

    // Slot `slot`'s voice block in the world state as it arrives: scrambled unless slot 0.
    void PutVoice(int slot, double time, Block samples) {
        if (slot != 0) KZ::Scramble(samples.data(), 2708, KZ::Keys::Get(KZ::Keys::Id::AudioKey).c_str());
        state.WriteAudio(StateSync::Audio::k_recordSize * uint32_t(slot), samples.data(), 2708);
        state.WriteAudio(StateSync::Audio::k_recordSize * uint32_t(slot) + StateSync::Audio::k_timeInRecord, &time, 8);
    }
    void PutHead(int slot, const glm::vec3& at) {
        state.Write(StateSync::Global::k_headTransform + 64 * uint32_t(slot), glm::translate(glm::mat4(1.0f), at));
    }
};

Block Voice(int slot) { return AudioTest::Sine(0, 1354, 200.0 + 37.0 * slot, 1000.0 + slot); }

int Crossings(const Block& samples, size_t from, size_t to) {
    int count = 0;
    for (size_t i = from + 1; i < to; ++i) count += (samples[i - 1] < 0) != (samples[i] < 0);
    return count;
}

int Peak(const Block& samples, size_t from, size_t to) {
    int peak = 0;
    for (size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(int(samples[i])));
    return peak;
}

}  // namespace

// Joining: a chirp rising from 300 Hz and swelling from 8,192 to 14,191; leaving: falling to
// nothing and fading to 2,193. Both start at 0 and never pass their envelope.
TEST(AudioSceneTones, RiseWhenJoiningAndFallWhenLeaving) {
    struct Case {
        bool leaving;
        int finalAmplitude;
    };
    for (const Case c : {Case{false, 14191}, Case{true, 2193}}) {
        SCOPED_TRACE(c.leaving ? "leaving" : "joining");
        const Block tone = AudioScene::MakeTone(c.leaving);
        ASSERT_EQ(tone.size(), 6000u);
        EXPECT_EQ(tone[0], 0);
        for (int i = 0; i < 6000; ++i)
            ASSERT_LE(std::abs(int(tone[size_t(i)])), 8192 + (c.leaving ? -i : i) + 1) << "sample " << i;
        EXPECT_GE(Peak(tone, 0, 400), 8100);
        EXPECT_GE(Peak(tone, 4000, 4400), int(0.98 * (8192 + (c.leaving ? -4400 : 4400))));
        if (!c.leaving) {
            EXPECT_GE(Peak(tone, 5700, 6000), int(0.98 * c.finalAmplitude));
        }
        const int early = Crossings(tone, 0, 1000), late = Crossings(tone, 4000, 5000);
        if (c.leaving) {
            EXPECT_LT(late, early / 2);
        } else {
            EXPECT_GT(late, early + early / 2);
        }
    }
}

// A block is taken only when one more sample than a block waits; its amplitude is the mean
// absolute sample; the rest waits for the next frame.
TEST(AudioSceneMicrophone, TakesABlockWhenOneMoreSampleWaits) {
    Rig rig;
    rig.client = 2;
    AudioScene& scene = rig.Make();
    ASSERT_NE(rig.mics->Find("Fake Mic"), nullptr);
    EXPECT_TRUE(rig.mics->Find("Fake Mic")->started) << "the scene starts the microphone";
    Block alternating(1354);
    for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = i % 2 ? -100 : 100;
    rig.mics->Feed("Fake Mic", alternating);
    scene.Update(0.1f);
    EXPECT_TRUE(rig.shared.empty());
    EXPECT_EQ(scene.GetCaptureAmplitude(), 0);
    rig.mics->Feed("Fake Mic", {7});
    scene.Update(0.1f);
    ASSERT_EQ(rig.shared.size(), 1u);
    EXPECT_EQ(rig.shared[0], alternating);
    EXPECT_EQ(scene.GetCaptureAmplitude(), 100);
    EXPECT_DOUBLE_EQ(scene.GetCaptureBlock().timestamp, scene.GetClock());
    EXPECT_EQ(rig.mics->Find("Fake Mic")->waiting.size(), 1u);
}

// Where the microphone's block goes, by the session's, the narration's, the drone's and the
// recorder's state.
TEST(AudioSceneMicrophone, RoutesTheBlockByState) {
    struct Case {
        const char* name;
        int client, narration;
        bool drone, redubbing, recording;
        bool shared, redubbed;
    };
    const Case cases[] = {
        {"alone", 0, 0, false, false, false, false, false},
        {"in a session", 2, 0, false, false, false, true, false},
        {"recording a narration", 3, 1, false, false, false, true, false},
        {"drone camera", 0, 0, true, false, false, true, false},
        {"redubbing a playing narration", 0, 2, false, true, false, false, true},
        {"redubbing a paused narration", 0, 3, false, true, false, false, true},
        {"playing without redubbing", 0, 2, false, false, false, false, false},
        {"voice recorder alone", 0, 0, false, false, true, false, false},
        {"voice recorder in a session", 2, 0, false, false, true, true, false},
    };
    QvTest::ScratchHome home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.client = c.client;
        rig.narration = c.narration;
        rig.drone = c.drone;
        rig.redubbing = c.redubbing;
        rig.recorder = std::make_unique<AudioRecorder>();
        rig.recorder->SetRecordingsFolder((home.Path() / "routes").string());
        if (c.recording) {
            ASSERT_TRUE(rig.recorder->StartRecording());
        }
        AudioScene& scene = rig.Make();
        rig.mics->Feed("Fake Mic", AudioTest::Sine(0, 1355, 440.0));
        scene.Update(0.05f);
        EXPECT_EQ(rig.shared.size(), c.shared ? 1u : 0u);
        EXPECT_EQ(rig.redubbed.size(), c.redubbed ? 1u : 0u);
        EXPECT_EQ(rig.recorder->GetSamplesEncoded(), c.recording ? 1354 : 0);
    }
}

// Which voices of the world state play (and reach video capture): the narrator's slot 0 only
// while a narration replays offline, never the local user's own slot, no one while a
// narration is redubbed or no session is active. Room voices arrive scrambled under the
// session's audio key and play as they were spoken.
TEST(AudioScenePlayback, PlaysTheVoicesOfTheState) {
    struct Case {
        const char* name;
        int client, narration, user;
        uint32_t slots;
        bool redubbing;
        std::vector<int> played;
    };
    const Case cases[] = {
        {"offline replay", 0, 2, -1, 0, false, {0}},
        {"paused offline replay", 0, 3, -1, 0, false, {0}},
        {"session", 2, 0, 1, 0b100111, false, {0, 2, 5}},
        {"session, recording", 3, 0, 0, 0b1, false, {}},
        {"replay within a session", 2, 2, 1, 0b11, false, {0, 2, 3, 4, 5}},
        {"redubbing", 0, 2, -1, 0, true, {}},
        {"idle client", 1, 0, -1, 0b111111, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.client = c.client;
        rig.narration = c.narration;
        rig.user = c.user;
        rig.slots = c.slots;
        rig.redubbing = c.redubbing;
        AudioScene& scene = rig.Make();
        for (int slot = 0; slot < 6; ++slot) rig.PutVoice(slot, 1.0 + slot, Voice(slot));
        scene.Update(0.05f);
        std::vector<Block> expected;
        for (int slot : c.played) expected.push_back(Voice(slot));
        EXPECT_EQ(rig.captured, expected);
        for (int slot = 0; slot < 6; ++slot) {
            const bool played = std::find(c.played.begin(), c.played.end(), slot) != c.played.end();
            EXPECT_EQ(scene.GetVoiceSource(slot).GetFreeBufferCount(), played ? 7 : 8) << "slot " << slot;
        }
        // The same blocks again are no news.
        rig.captured.clear();
        scene.Update(0.05f);
        EXPECT_TRUE(rig.captured.empty());
    }
}

// A slot's amplitude is what the state says for it, or the block's own mean when it says 0.
TEST(AudioScenePlayback, TakesTheUsersAmplitude) {
    Rig rig;
    rig.client = 2;
    rig.user = 0;
    rig.slots = 0b110;
    AudioScene& scene = rig.Make();
    Block loud(1354, 300);
    rig.PutVoice(1, 2.0, loud);
    rig.PutVoice(2, 2.0, loud);
    rig.state.Write(StateSync::Global::k_userAudioBufferMeans + 8, int32_t(1234));
    scene.Update(0.05f);
    EXPECT_EQ(scene.GetUserAmplitude(1), 300u);
    EXPECT_EQ(scene.GetUserAmplitude(2), 1234u);
    EXPECT_EQ(scene.GetUserAmplitude(32), 0u);
    EXPECT_EQ(scene.GetUserAmplitude(-1), 0u);
}

// While a video is captured the voices are not played aloud but still reach its sound track;
// the voice plays from the user's head, or from the chair when users sit at the table.
TEST(AudioScenePlayback, CapturingKeepsVoicesOffTheSpeakers) {
    for (const bool capturing : {false, true}) {
        SCOPED_TRACE(capturing ? "capturing" : "not capturing");
        Rig rig;
        rig.client = 2;
        rig.user = 0;
        rig.slots = 0b11;
        rig.capturing = capturing;
        rig.PutHead(1, glm::vec3(2.0f, 3.0f, 4.0f));
        AudioScene& scene = rig.Make();
        rig.PutVoice(1, 5.0, Voice(1));
        scene.Update(0.05f);
        EXPECT_EQ(rig.captured, std::vector<Block>{Voice(1)});
        EXPECT_EQ(scene.GetVoiceSource(1).GetFreeBufferCount(), capturing ? 8 : 7);
        EXPECT_EQ(scene.GetVoiceSource(1).GetPosition(), glm::vec3(2.0f, 3.0f, 4.0f));
        rig.state.Write(StateSync::Global::k_isMirrorModeEnabled, true);
        scene.Update(0.05f);
        EXPECT_EQ(scene.GetVoiceSource(1).GetPosition(), glm::vec3(1.0f, 9.0f, 0.0f));
    }
}

// A user who joins gets one rising tone at their head, one who leaves one falling tone at
// theirs; the first frame of a session rings nothing.
TEST(AudioScenePlayback, TonesForJoiningAndLeavingUsers) {
    Rig rig;
    rig.client = 2;
    rig.user = 0;
    rig.slots = 0b011;
    rig.PutHead(2, glm::vec3(-1.0f, 2.0f, 0.5f));
    rig.PutHead(1, glm::vec3(4.0f, 0.0f, 1.0f));
    AudioScene& scene = rig.Make();
    scene.Update(0.05f);
    EXPECT_EQ(scene.GetToneSource().GetFreeBufferCount(), 8);
    rig.slots = 0b111;
    scene.Update(0.05f);
    EXPECT_EQ(scene.GetToneSource().GetFreeBufferCount(), 7);
    EXPECT_EQ(scene.GetToneSource().GetPosition(), glm::vec3(-1.0f, 2.0f, 0.5f));
    scene.Update(0.05f);
    EXPECT_EQ(scene.GetToneSource().GetFreeBufferCount(), 7) << "a present user rings once";
    rig.slots = 0b101;
    scene.Update(0.05f);
    EXPECT_EQ(scene.GetToneSource().GetFreeBufferCount(), 6);
    EXPECT_EQ(scene.GetToneSource().GetPosition(), glm::vec3(4.0f, 0.0f, 1.0f));
}

// A thousand frames with all 32 voices, tones, a microphone, a context swap and a microphone
// that goes away: no OpenAL error, and the sources live on the new context.
TEST(AudioSceneNullDevice, RunsAThousandFramesWithoutAnOpenALError) {
    Rig rig;
    rig.client = 2;
    rig.user = 7;
    rig.slots = 0xffffffffu;
    AudioScene& scene = rig.Make();
    ASSERT_NE(scene.GetDeviceSelector()->GetCurrentOutputContext(), nullptr) << "the null device opens";
    const int errors = AudioSource::GetErrorCount();
    for (int slot = 0; slot < 32; ++slot) rig.PutHead(slot, glm::vec3(slot, 1.0f, 1.5f));
    for (int frame = 0; frame < 1000; ++frame) {
        for (int slot = 0; slot < 32; ++slot) rig.PutVoice(slot, frame + 1.0, Voice(slot));
        // Users come and go every 50 frames.
        rig.slots = (frame / 50) % 2 ? 0xffff00ffu : 0xffffffffu;
        rig.mics->Feed("Fake Mic", AudioTest::Sine(frame * 1355, 1355, 300.0));
        if (frame == 500) {
            ASSERT_TRUE(scene.GetDeviceSelector()->SetOutputDevice(scene.GetDeviceSelector()->GetDefaultOutputDeviceName()));
        }
        if (frame == 700) {
            // The microphone and the default with it are unplugged.
            rig.mics->names = {"Other Mic"};
            rig.mics->defaultName = "Gone Mic";
        }
        scene.Update(1.0f / 90.0f);
        scene.SetListenerPosition(glm::vec3(0.0f, 0.0f, 1.5f));
        scene.SetListenerOrientation(glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
        ASSERT_EQ(alGetError(), AL_NO_ERROR) << "frame " << frame;
    }
    EXPECT_EQ(AudioSource::GetErrorCount(), errors);
    EXPECT_FALSE(scene.GetDeviceSelector()->GetIsContextDirty());
    EXPECT_TRUE(scene.GetVoiceSource(31).IsValid());
    EXPECT_EQ(scene.GetDeviceSelector()->GetCurrentInputDevice(), nullptr);
    EXPECT_EQ(scene.GetCaptureAmplitude(), 0);
    EXPECT_EQ(rig.shared.size(), 700u) << "a block a frame until the microphone went";
    EXPECT_EQ(rig.captured.size(), 1000u * 31u - 500u * 8u) << "all but the own slot and absent users";
}

// A microphone that goes away gives way to the default one, from the same frame on.
TEST(AudioSceneMicrophone, AVanishedMicrophoneFallsBackToTheDefault) {
    ConfigManager::SetStringVariable("defaultAudioInput", "Other Mic");
    Rig rig;
    rig.client = 2;
    AudioScene& scene = rig.Make();
    ConfigManager::SetStringVariable("defaultAudioInput", "");
    ASSERT_EQ(scene.GetDeviceSelector()->GetCurrentInputDeviceName(), "Other Mic");
    rig.mics->names = {"Fake Mic"};
    scene.Update(0.05f);
    EXPECT_EQ(scene.GetDeviceSelector()->GetCurrentInputDeviceName(), "Fake Mic");
    EXPECT_TRUE(rig.mics->Find("Fake Mic")->started);
    rig.mics->Feed("Fake Mic", Block(1355, 50));
    scene.Update(0.05f);
    EXPECT_EQ(scene.GetCaptureAmplitude(), 50);
}

// With "useSpatialAudio" off the listener has no orientation; on, it faces where it is told.
TEST(AudioSceneListener, OrientationFollowsTheSpatialSetting) {
    Rig rig;
    AudioScene& scene = rig.Make();
    for (const bool spatial : {true, false}) {
        ConfigManager::SetBoolVariable("useSpatialAudio", spatial);
        scene.SetListenerOrientation(glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
        float orientation[6] = {9, 9, 9, 9, 9, 9};
        alGetListenerfv(AL_ORIENTATION, orientation);
        const std::vector<float> got(orientation, orientation + 6);
        const std::vector<float> expected = spatial ? std::vector<float>{0, 1, 0, 0, 0, 1} : std::vector<float>(6, 0.0f);
        EXPECT_EQ(got, expected);
    }
    ConfigManager::SetBoolVariable("useSpatialAudio", true);
    scene.SetUserGain(3, 2.5f);
    EXPECT_FLOAT_EQ(scene.GetUserGain(3), 2.5f);
    scene.SetUserGain(3, -1.0f);
    scene.SetUserGain(40, 1.0f);
    EXPECT_FLOAT_EQ(scene.GetUserGain(3), 2.5f);
    EXPECT_EQ(scene.GetUserGain(40), 0.0f);
    // Another output device: new sources, the same gains.
    ASSERT_TRUE(scene.GetDeviceSelector()->SetOutputDevice(scene.GetDeviceSelector()->GetDefaultOutputDeviceName()));
    scene.Update(0.01f);
    EXPECT_FLOAT_EQ(scene.GetUserGain(3), 2.5f);
    EXPECT_FLOAT_EQ(scene.GetUserGain(4), 1.0f);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// Ten seconds of microphone at 90 frames a second through the scene with the recorder on: every
// whole block the microphone gave reaches the MP3, 12 kHz mono, in order; what is left is less
// than a block (it waits for the next frame's sample).
TEST(AudioSceneMicrophone, TenSecondsReachTheRecording) {
    QvTest::ScratchHome home;
    Rig rig;
    rig.recorder = std::make_unique<AudioRecorder>();
    rig.recorder->SetRecordingsFolder((home.Path() / "ten").string());
    ASSERT_TRUE(rig.recorder->StartRecording());
    AudioScene& scene = rig.Make();
    const std::vector<int16_t> tone = AudioTest::Sine(0, 120000, 523.0);
    int64_t fed = 0;
    for (int frame = 1; frame <= 900; ++frame) {
        const int64_t due = int64_t(frame) * 120000 / 900;
        rig.mics->Feed("Fake Mic", std::vector<int16_t>(tone.begin() + fed, tone.begin() + due));
        fed = due;
        scene.Update(1.0f / 90.0f);
    }
    const int64_t encoded = rig.recorder->GetSamplesEncoded();
    EXPECT_EQ(encoded % 1354, 0);
    EXPECT_GT(encoded, 120000 - 2 * 1354);
    EXPECT_EQ(int64_t(rig.mics->Find("Fake Mic")->waiting.size()), 120000 - encoded);
    const std::filesystem::path file = rig.recorder->GetCurrentFile();
    rig.recorder->StopRecording();
    const std::string probe = AudioTest::Shell("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels "
                                               "-of default=noprint_wrappers=1 '" + file.string() + "'");
    EXPECT_EQ(probe, "codec_name=mp3\nsample_rate=12000\nchannels=1\n");
    const std::string raw = AudioTest::Shell("ffmpeg -v error -i '" + file.string() + "' -f s16le - 2>/dev/null");
    ASSERT_EQ(int64_t(raw.size() / 2), encoded);
    // The decoded tone lines up with the fed one to the end (lossy, so within a tolerance).
    const auto* decoded = reinterpret_cast<const int16_t*>(raw.data());
    double signal = 0.0, noise = 0.0;
    for (int64_t i = encoded - 12000; i < encoded; ++i) {
        signal += double(tone[size_t(i)]) * tone[size_t(i)];
        noise += std::pow(double(decoded[i]) - tone[size_t(i)], 2.0);
    }
    EXPECT_GT(10.0 * std::log10(signal / noise), 20.0);
}
