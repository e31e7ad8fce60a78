// The narration player against the real multiplayer client (offline, recording), the real
// world state and state processors and the real narration library in a scratch home: a whole
// recording replayed into the state it recorded, the countdown and replay clock, wrong-state
// calls, damaged recordings, play-all, trimming, redubbing and the video's name and size.
#include "narration/narrationplayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "datalibraries/narrationlibrary.h"
#include "voxels/raster.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "multiplayer/multiplayerclient.h"
#include "statesync/globalblock.h"
#include "statesync/istateprocessor.h"
#include "statesync/sectiontable.h"
#include "statesync/worldstate.h"
#include "support/testsupport.h"
#include "multiplayer/scriptedserver.h"

namespace {

using Types = StateSync::IStateProcessor::Types;
using Bytes = std::string;

template <typename T>
void Put(Bytes& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// One update record: a timepoint (type, uint32).
Bytes Timepoint(uint32_t value) {
    Bytes out;
    Put(out, uint32_t(Types::TimepointID));
    Put(out, value);
    return out;
}

std::vector<int16_t> VoiceBlock(int seed) {
    std::vector<int16_t> samples(1354);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(8000.0 * std::sin(0.05 * double(i) + seed) + seed);
    return samples;
}

// The voice record as a frame's payload: type 400, slot 0, time, byte count, samples.
Bytes Voice(double time, const std::vector<int16_t>& samples) {
    Bytes out;
    Put(out, uint32_t(Types::UserAudioBuffer));
    Put(out, int32_t(0));
    Put(out, time);
    Put(out, int32_t(2708));
    out.append(reinterpret_cast<const char*>(samples.data()), 2708);
    return out;
}

struct Frame {
    double time;
    Bytes payload;
};

Bytes Stream(const std::vector<Frame>& frames) {
    Bytes out;
    for (const Frame& frame : frames) {
        Put(out, frame.time);
        Put(out, int32_t(frame.payload.size()));
        out += frame.payload;
    }
    return out;
}

std::vector<Frame> ParseStream(const Bytes& bytes) {
    std::vector<Frame> frames;
    size_t at = 0;
    while (at + 12 <= bytes.size()) {
        Frame frame;
        int32_t length = 0;
        std::memcpy(&frame.time, bytes.data() + at, 8);
        std::memcpy(&length, bytes.data() + at + 8, 4);
        at += 12;
        if (length < 0 || at + size_t(length) > bytes.size()) break;
        frame.payload = bytes.substr(at, size_t(length));
        at += size_t(length);
        frames.push_back(frame);
    }
    return frames;
}

KZ::FileHandle PlayerMemoryOf(const Bytes& bytes) {
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), "");
    if (!bytes.empty()) file.Write(bytes.data(), bytes.size());
    file.Seek(0);
    return file;
}

Bytes GlobalOf(const StateSync::WorldState& world) {
    return Bytes(static_cast<const char*>(world.GetGlobal().GetPointerConst()), StateSync::Global::k_size);
}

Bytes SectionsOf(const StateSync::WorldState& world) {
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), "");
    StateSync::WriteSectionTable(file, world.GetSections());
    return Bytes(static_cast<const char*>(file.GetPointerConst()), file.GetSize());
}

Bytes AudioOf(const StateSync::WorldState& world) {
    return Bytes(static_cast<const char*>(world.GetAudio().GetPointerConst()), world.GetAudio().GetSize());
}

// The offsets at which two blocks differ (the first few), for a readable failure.
std::string Differences(const Bytes& a, const Bytes& b) {
    std::string out;
    if (a.size() != b.size()) out = "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + "; ";
    int shown = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()) && shown < 12; ++i)
        if (a[i] != b[i]) {
            out += std::to_string(i) + " ";
            ++shown;
        }
    return out;
}

// The player in a session of its own: the client and state it records and replays with, the
// narration library of the scratch home and a log of what reached the head-up display.
class Rig {
public:
    Rig() : client(&world) {
        world.Reset();
        library.ReloadLibrary();
        player = std::make_unique<NarrationPlayer>(Services());
    }

    NarrationPlayer::Services Services() {
        NarrationPlayer::Services s;
        s.client = &client;
        s.worldState = &world;
        s.buildNumber = [] { return 4321; };
        s.libraryFiles = [this] { return library.GetFiles(); };
        s.libraryPathOf = [this](const std::string& file) { return library.GetPathFromFilename(file); };
        s.createNarrationFile = [this](int build, const std::string& name, const KZ::FileHandle& recording,
                                       int seconds, const std::vector<std::string>& projects,
                                       const std::vector<std::string>& files, const KZ::FileHandle& preview) {
            return library.CreateNarrationFile(build, name, recording, seconds, projects, files, preview);
        };
        s.updateNarrationFile = [this](const NarrationFile& record, const std::string& name) {
            return !failRewrites && library.UpdateNarrationFile(record, name);
        };
        s.showNotification = [this](const std::string& text, int ms) { notes.push_back({text, ms}); };
        s.showRemoteMenuState = [this](uint16_t state) { remoteMenus.push_back(state); };
        s.takeSnapshot = [](glm::ivec2 size, std::function<void(Raster)> done) {
            Raster picture = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(size, 1));
            picture.GetScanLinePtr(0, 0)[0] = 200;
            done(picture);
        };
        s.startVideo = [this](const std::string& name, glm::ivec2 size) {
            videos.push_back({name, size});
            return true;
        };
        s.endVideo = [this] { ++videoEnds; };
        return s;
    }

    // One application frame: the client first, then the player, as the application runs them.
    void Step(float seconds) {
        client.Update(seconds);
        player->Update(seconds);
    }

    // A narration in the library made of these frames; its library stem.
    std::string Save(const std::string& name, const std::vector<Frame>& frames, int seconds = 0) {
        const std::filesystem::path path =
            library.CreateNarrationFile(1, name, PlayerMemoryOf(Stream(frames)), seconds, {"Project"}, {}, KZ::FileHandle());
        EXPECT_FALSE(path.empty());
        return path.stem().string();
    }

    // The narration's file as it is on disk now.
    NarrationFile Read(const std::string& name) {
        NarrationFile record;
        const KZ::FileHandle file = KZ::OpenDiskFile(
            KZ::FileSystem::GetAbsolutePath(library.GetPathFromFilename(name + ".qvn"), KZ::Location::ProgramData),
            KZ::IFile::FILE_READ);
        EXPECT_TRUE(ReadNarrationFileRecord(file, record));
        return record;
    }

    static Bytes Content(const KZ::FileHandle& file) {
        return Bytes(static_cast<const char*>(file.GetPointerConst()), file.GetSize());
    }

    QvTest::ScratchHome home;
    StateSync::WorldState world;
    MultiplayerClient client;
    NarrationLibrary library;
    std::unique_ptr<NarrationPlayer> player;
    std::vector<std::pair<std::string, int>> notes;
    std::vector<uint16_t> remoteMenus;
    std::vector<std::pair<std::string, glm::ivec2>> videos;
    int videoEnds = 0;
    bool failRewrites = false;
};

}  // namespace

// Countdown, seeded state, project changes, the narrator's head and voice blocks recorded,
// stopped, saved and replayed: the state after the replay is byte for byte the one the
// recording left, and the saved file carries the duration, projects and preview.
TEST(NarrationPlayer, AReplayRebuildsTheRecordedWorldState) {
    Rig rig;
    NarrationPlayer& player = *rig.player;
    player.RecordWithCountdown("Tour");
    for (int i = 0; i < 12 && player.GetState() != NarrationPlayer::Recording; ++i) rig.Step(0.25f);
    ASSERT_EQ(player.GetState(), NarrationPlayer::Recording);
    EXPECT_EQ(rig.client.GetState(), MultiplayerClient::Recording);
    EXPECT_TRUE(player.InterfacesShouldHide()) << "the preview is taken from the scene alone";

    const float dt = 1.0f / 30.0f;
    for (int frame = 0; frame < 75; ++frame) {
        rig.Step(dt);
        if (frame == 3) rig.client.UpdateOpenedProject("Cells");
        rig.client.UpdateProjectTransform(glm::rotate(glm::mat4(1.0f), 0.01f * frame, glm::vec3(0, 1, 0)));
        rig.client.UpdateHeadTransform(glm::translate(glm::mat4(1.0f), glm::vec3(0.01f * frame, 1.6f, 0.0f)));
        if (frame % 10 == 0) rig.client.UpdateTimepointID(unsigned(frame / 10));
        if (frame % 3 == 0) {
            const std::vector<int16_t> voice = VoiceBlock(frame);
            rig.client.UpdateAudioBuffer(voice.data(), 2708, rig.client.GetTime());
        }
    }
    rig.Step(dt);
    EXPECT_FALSE(player.InterfacesShouldHide());
    const Bytes recordedGlobal = GlobalOf(rig.world);
    const Bytes recordedSections = SectionsOf(rig.world);
    const Bytes recordedAudio = AudioOf(rig.world);

    ASSERT_TRUE(player.StopRecording());
    EXPECT_EQ(player.GetState(), NarrationPlayer::RecordingStopped);
    EXPECT_EQ(rig.notes.back().first, "Select \"Save\" or \"Delete\"");
    EXPECT_EQ(rig.notes.back().second, 2000);
    EXPECT_EQ(rig.client.GetState(), MultiplayerClient::Offline);
    ASSERT_TRUE(player.SaveRecording());
    EXPECT_EQ(player.GetState(), NarrationPlayer::Idle);

    const NarrationFile saved = rig.Read("Tour");
    EXPECT_EQ(saved.header.formatVersion, 1);
    EXPECT_EQ(saved.header.minBuildNumber, 4321u);
    EXPECT_EQ(saved.narration.narrationDurationSeconds, 2) << "76 frames of 1/30 s";
    EXPECT_EQ(saved.projectNames, std::vector<std::string>{"Cells"});
    EXPECT_EQ(saved.preview.GetSize(), 16u + 43200u);
    const std::vector<Frame> frames = ParseStream(Rig::Content(saved.narration.recording));
    ASSERT_GT(frames.size(), 50u);
    size_t voiceFrames = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (i > 0) {
            EXPECT_GE(frames[i].time, frames[i - 1].time);
        }
        uint32_t type = 0;
        std::memcpy(&type, frames[i].payload.data(), 4);
        if (type == Types::UserAudioBuffer) {
            ++voiceFrames;
            EXPECT_EQ(frames[i].payload.size(), 2728u) << "a voice block is a frame of its own";
        }
    }
    EXPECT_EQ(voiceFrames, 25u);

    ASSERT_TRUE(player.Play("Tour"));
    EXPECT_EQ(player.GetPlaybackPercentage(), 0.0f);
    EXPECT_TRUE(GlobalOf(rig.world) != recordedGlobal) << "the replay starts from the defaults";
    for (int i = 0; i < 200 && player.GetPlaybackPercentage() < 1.0f; ++i) rig.Step(dt);
    ASSERT_EQ(player.GetPlaybackPercentage(), 1.0f);
    EXPECT_EQ(player.GetState(), NarrationPlayer::Playing);
    // The seed's room and avatar values are kept by the client for the others only (it does
    // not write them into its own state while recording); the replay brings them, so they are
    // compared with the settings instead.
    Bytes replayedGlobal = GlobalOf(rig.world);
    Bytes recordedMasked = recordedGlobal;
    for (auto [offset, size] : {std::pair<uint32_t, uint32_t>{StateSync::Global::k_userColors, 4},
                                {StateSync::Global::k_skyboxID, 4},
                                {StateSync::Global::k_narrationViewerLookDirection, 12},
                                {StateSync::Global::k_userAvatarVersions, 1}}) {
        replayedGlobal.replace(offset, size, size, '\0');
        recordedMasked.replace(offset, size, size, '\0');
    }
    EXPECT_EQ(Differences(replayedGlobal, recordedMasked), "");
    EXPECT_EQ(rig.world.Read<int32_t>(StateSync::Global::k_userColors), ConfigManager::GetIntVariable("avatarColorARGB"));
    EXPECT_EQ(rig.world.Read<int32_t>(StateSync::Global::k_skyboxID), ConfigManager::GetIntVariable("skyboxID"));
    EXPECT_EQ(rig.world.Read<glm::vec3>(StateSync::Global::k_narrationViewerLookDirection), glm::vec3(0, 0, -1));
    EXPECT_EQ(rig.world.Read<uint8_t>(StateSync::Global::k_userAvatarVersions),
              uint8_t(ConfigManager::GetIntVariable("avatarGlbVersion")));
    EXPECT_EQ(Differences(SectionsOf(rig.world), recordedSections), "");
    EXPECT_EQ(Differences(AudioOf(rig.world), recordedAudio), "") << "the last voice block is slot 0's";
    rig.Step(dt);
    EXPECT_EQ(player.GetState(), NarrationPlayer::Idle) << "the step after the last frame ends the narration";
    EXPECT_EQ(player.GetPlaybackPercentage(), 0.0f);
}

// " 3 ", " 2 ", " 1 " each for a second, and the recording begins in the step that reaches 0.
TEST(NarrationPlayer, TheCountdownShowsEachSecondAndBeginsAtZero) {
    struct Case {
        float step;
        std::vector<std::string> texts;
        int beginsInStep;
    };
    for (const Case& c : {Case{0.25f, {" 3 ", " 2 ", " 1 "}, 12}, Case{4.0f, {" 3 "}, 1}, Case{1.0f, {" 3 ", " 2 ", " 1 "}, 3}}) {
        Rig rig;
        rig.player->RecordWithCountdown("First");
        int began = 0;
        for (int step = 1; step <= 20 && !began; ++step) {
            rig.Step(c.step);
            if (rig.player->GetState() == NarrationPlayer::Recording) began = step;
        }
        std::vector<std::string> texts;
        for (const auto& [text, ms] : rig.notes) {
            texts.push_back(text);
            EXPECT_EQ(ms, 1000);
        }
        EXPECT_EQ(texts, c.texts) << "step " << c.step;
        EXPECT_EQ(began, c.beginsInStep) << "step " << c.step;
        EXPECT_EQ(rig.player->GetCurrentRecordingName(), "First");
    }

    // A second call keeps the first name and countdown; one after the start begins a new
    // countdown, whose end is refused while the first recording runs.
    Rig rig;
    rig.player->RecordWithCountdown("First");
    rig.Step(0.5f);
    rig.player->RecordWithCountdown("Second");
    EXPECT_FLOAT_EQ(rig.player->GetCountdown(), 2.5f);
    for (int i = 0; i < 6; ++i) rig.Step(0.5f);
    ASSERT_EQ(rig.player->GetState(), NarrationPlayer::Recording);
    EXPECT_EQ(rig.player->GetCurrentRecordingName(), "First");
    rig.player->RecordWithCountdown("Third");
    EXPECT_FLOAT_EQ(rig.player->GetCountdown(), 3.0f);
    QvTest::LogRecorder log;
    for (int i = 0; i < 4; ++i) rig.Step(1.0f);
    EXPECT_TRUE(log.Contains("NarrationPlayer is in wrong state for recording."));
    EXPECT_EQ(rig.player->GetCurrentRecordingName(), "First");
}

// The replay clock: due frames only, a stalled frame, the speed factor and fast-forward.
TEST(NarrationPlayer, TheReplayFollowsItsClock) {
    Rig rig;
    const std::string name =
        rig.Save("Clock", {{0.0, Timepoint(1)}, {0.5, Timepoint(2)}, {1.0, Timepoint(3)}, {5.0, Timepoint(4)}});
    const uint64_t frameBytes = 12 + 8;
    NarrationPlayer& player = *rig.player;
    ASSERT_TRUE(player.Play(name));
    player.Update(0.25f);
    player.Update(0.25f);
    EXPECT_DOUBLE_EQ(player.GetElapsedSeconds(), 0.5);
    EXPECT_EQ(rig.world.Read<uint32_t>(StateSync::Global::k_timepointID), 2u) << "frames at 0.0 and 0.5 replayed";
    EXPECT_FLOAT_EQ(player.GetPlaybackPercentage(), float(2 * frameBytes) / float(4 * frameBytes))
        << "the recording stands at the start of the third frame";

    player.Update(0.7f);
    EXPECT_DOUBLE_EQ(player.GetElapsedSeconds(), 0.5) << "a stalled frame moves nothing";

    player.SetNextTimeMultiplier(4.0f);
    player.Update(0.1f);
    EXPECT_NEAR(player.GetElapsedSeconds(), 0.9, 1e-6);
    player.Update(0.1f);
    EXPECT_NEAR(player.GetElapsedSeconds(), 1.3, 1e-6);
    EXPECT_EQ(rig.world.Read<uint32_t>(StateSync::Global::k_timepointID), 3u);

    player.SetFastForwardPressed(true);
    player.Update(0.1f);
    EXPECT_NEAR(player.GetElapsedSeconds(), 1.7, 1e-6) << "the step runs at the fast speed";
    EXPECT_FLOAT_EQ(player.GetNextTimeMultiplier(), 1.0f) << "and falls back once a frame is not due";
    player.Update(0.1f);
    EXPECT_NEAR(player.GetElapsedSeconds(), 1.8, 1e-6);

    ASSERT_TRUE(player.PausePlaying());
    player.Update(0.4f);
    EXPECT_NEAR(player.GetElapsedSeconds(), 1.8, 1e-6) << "paused, the clock stands";
    ASSERT_TRUE(player.ResumePlaying());
    for (int i = 0; i < 40; ++i) player.Update(0.1f);
    EXPECT_EQ(rig.world.Read<uint32_t>(StateSync::Global::k_timepointID), 4u);
    player.Update(0.1f);
    EXPECT_EQ(player.GetState(), NarrationPlayer::Idle);
}

// A long step (a slow frame, or a video that held the replay back) has several voice blocks due:
// the world keeps one per user and the audio scene takes it once a frame, so each step stops
// after a block and the next steps bring the others, none overwritten unheard.
TEST(NarrationPlayer, EveryVoiceBlockOfALongStepStaysForAFrame) {
    Rig rig;
    const std::vector<int16_t> a = VoiceBlock(1), b = VoiceBlock(2), c = VoiceBlock(3);
    const std::string name = rig.Save("Voices", {{0.0, Voice(0.0, a)},
                                                 {0.05, Timepoint(1)},
                                                 {0.1, Voice(0.1, b)},
                                                 {0.15, Timepoint(2)},
                                                 {0.2, Voice(0.2, c)},
                                                 {0.25, Timepoint(3)},
                                                 {2.0, Timepoint(4)}});
    NarrationPlayer& player = *rig.player;
    ASSERT_TRUE(player.Play(name));
    const auto slotZero = [&] { return AudioOf(rig.world).substr(0, 2708); };
    const auto bytesOf = [](const std::vector<int16_t>& v) { return Bytes(reinterpret_cast<const char*>(v.data()), 2708); };
    player.Update(0.45f);
    EXPECT_EQ(slotZero(), bytesOf(a));
    EXPECT_EQ(rig.world.Read<uint32_t>(StateSync::Global::k_timepointID), 0u) << "the frames after the block wait";
    player.Update(0.01f);
    EXPECT_EQ(slotZero(), bytesOf(b));
    EXPECT_EQ(rig.world.Read<uint32_t>(StateSync::Global::k_timepointID), 1u);
    player.Update(0.01f);
    EXPECT_EQ(slotZero(), bytesOf(c));
    player.Update(0.01f);
    EXPECT_EQ(rig.world.Read<uint32_t>(StateSync::Global::k_timepointID), 3u) << "caught up with the clock";
    EXPECT_NEAR(player.GetElapsedSeconds(), 0.48, 1e-6) << "the clock itself was never held";
}

// Calls in the wrong state: each refused with its message, nothing else changed.
TEST(NarrationPlayer, WrongStateCallsAreRefused) {
    Rig rig;
    NarrationPlayer& player = *rig.player;
    const std::string name = rig.Save("Clock", {{0.0, Timepoint(1)}, {9.0, Timepoint(2)}});
    QvTest::LogRecorder log;
    EXPECT_FALSE(player.StopRecording());
    EXPECT_TRUE(log.Contains("NarrationPlayer is in wrong state to stop recording."));

    EXPECT_FALSE(player.StopPlaying());
    EXPECT_TRUE(log.Contains("NarrationPlayer is in wrong state to stop playing."));
    EXPECT_EQ(rig.remoteMenus, std::vector<uint16_t>{0}) << "the menus are reset even so";

    log.Clear();
    EXPECT_FALSE(player.Play("Missing"));
    EXPECT_TRUE(log.Contains("Narration Library does not contain file 'Missing.qvn'"));
    EXPECT_TRUE(log.Contains("Recording named 'Missing' not found. Not playing."));
    EXPECT_EQ(player.GetState(), NarrationPlayer::Idle);

    ASSERT_TRUE(player.Play(name));
    EXPECT_FALSE(player.Play(name));
    EXPECT_TRUE(log.Contains("NarrationPlayer is in wrong state for playing."));
    EXPECT_FALSE(player.ResumePlaying());
    EXPECT_TRUE(log.Contains("Must be paused to resume. Not resuming."));
    EXPECT_FALSE(player.TrimRemaining());
    EXPECT_TRUE(log.Contains("Must be paused to trim narration. Not trimming."));
    ASSERT_TRUE(player.PausePlaying());
    EXPECT_FALSE(player.PausePlaying());
    EXPECT_TRUE(log.Contains("Must be playing to pause. Not pausing."));
    EXPECT_EQ(player.GetState(), NarrationPlayer::Paused);
    ASSERT_TRUE(player.StopPlaying());

    // Saving outside a stopped recording is refused; a stopped recording is neither lost to a
    // playback nor saved twice.
    EXPECT_FALSE(player.SaveRecording());
    player.RecordWithCountdown("Kept");
    for (int i = 0; i < 4; ++i) rig.Step(1.0f);
    ASSERT_EQ(player.GetState(), NarrationPlayer::Recording);
    EXPECT_FALSE(player.SaveRecording());
    rig.Step(0.5f);
    ASSERT_TRUE(player.StopRecording());
    log.Clear();
    EXPECT_FALSE(player.Play(name));
    EXPECT_TRUE(log.Contains("neither saved nor deleted"));
    EXPECT_EQ(player.GetState(), NarrationPlayer::RecordingStopped);
    EXPECT_EQ(player.GetCurrentRecordingName(), "Kept");
    ASSERT_TRUE(player.SaveRecording());
    EXPECT_TRUE(rig.library.HasFile("Kept.qvn"));
    EXPECT_FALSE(player.SaveRecording());
}

// Damaged recordings: the replay stops with an error at a length the recording cannot hold,
// an unknown record drops the rest of its frame only, and an empty recording ends at once.
TEST(NarrationPlayer, DamagedRecordingsStopOrSkipWithAnError) {
    struct Case {
        const char* what;
        Bytes stream;
        const char* message;
        uint32_t timepoint;  // the last one applied
        bool playingAfterwards;
    };
    Bytes negative = Stream({{0.0, Timepoint(5)}});
    Put(negative, 0.1);
    Put(negative, int32_t(-8));
    Bytes pastEnd = Stream({{0.0, Timepoint(5)}});
    Put(pastEnd, 0.1);
    Put(pastEnd, int32_t(1 << 30));
    pastEnd += "abc";
    Bytes cutTime = Stream({{0.0, Timepoint(5)}}) + "\x01\x02\x03";
    Bytes unknown;
    Put(unknown, uint32_t(9999));
    Put(unknown, uint32_t(6));
    const std::vector<Case> cases = {
        {"negative length", negative, "holds a frame of -8 bytes", 5, false},
        {"length past the end", pastEnd, "holds a frame of 1073741824 bytes", 5, false},
        {"a time cut short", cutTime, "holds a damaged frame", 5, false},
        {"an unknown record", Stream({{0.0, Timepoint(5) + unknown + Timepoint(6)}, {0.1, Timepoint(7)}, {9.0, {}}}),
         "Unknown state processor type 9999", 7, true},
        {"an empty recording", Bytes(), nullptr, 0, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        NarrationFile record;
        record.narration.recording = PlayerMemoryOf(c.stream);
        ASSERT_TRUE(rig.library.UpdateNarrationFile(record, "Damaged"));
        QvTest::LogRecorder log;
        ASSERT_TRUE(rig.player->Play("Damaged")) << c.what;
        rig.player->Update(0.2f);
        if (c.message) {
            EXPECT_TRUE(log.Contains(c.message)) << c.what << ": " << log.Text();
        }
        EXPECT_EQ(rig.world.Read<uint32_t>(StateSync::Global::k_timepointID), c.timepoint) << c.what;
        EXPECT_EQ(rig.player->GetState() == NarrationPlayer::Playing, c.playingAfterwards) << c.what;
    }
}

// Play-all: the end of each narration starts the next one of the library, and the last ends.
TEST(NarrationPlayer, PlayAllRunsThroughTheLibrary) {
    Rig rig;
    for (uint32_t n = 1; n <= 3; ++n)
        rig.Save("Part" + std::to_string(n), {{0.0, Timepoint(n * 10)}, {0.3, Timepoint(n * 10 + 1)}});
    NarrationPlayer& player = *rig.player;
    const std::vector<std::string> names = player.GetRecordingNames();
    ASSERT_EQ(names.size(), 3u);
    std::vector<uint32_t> expected;
    for (const std::string& name : names) {
        const uint32_t n = uint32_t(std::stoi(name.substr(4)));
        expected.insert(expected.end(), {n * 10, n * 10 + 1});
    }
    ASSERT_TRUE(player.Play(names.front()));
    player.SetIsPlayingAll(true);
    std::vector<std::string> played;
    std::vector<uint32_t> timepoints;
    for (int i = 0; i < 40 && player.GetState() == NarrationPlayer::Playing; ++i) {
        if (played.empty() || played.back() != player.GetPlayingNarrationName())
            played.push_back(player.GetPlayingNarrationName());
        player.Update(0.1f);
        const uint32_t timepoint = rig.world.Read<uint32_t>(StateSync::Global::k_timepointID);
        if (timepoints.empty() || timepoints.back() != timepoint) timepoints.push_back(timepoint);
    }
    EXPECT_EQ(played, names);
    EXPECT_EQ(timepoints, expected);
    EXPECT_EQ(player.GetState(), NarrationPlayer::Idle);
    EXPECT_FALSE(player.GetIsPlayingAll());
}

// Trimming while paused after 12.7 s keeps the 13 frames already replayed and 12 seconds; a
// rewrite that fails keeps the narration as it was and the player paused.
TEST(NarrationPlayer, TrimKeepsWhatWasReplayed) {
    Rig rig;
    std::vector<Frame> frames;
    for (uint32_t second = 0; second <= 20; ++second) frames.push_back({double(second), Timepoint(second)});
    const std::string name = rig.Save("Long", frames, 20);
    const Bytes before = QvTest::ReadFileBytes(
        KZ::FileSystem::GetAbsolutePath(rig.library.GetPathFromFilename("Long.qvn"), KZ::Location::ProgramData));
    NarrationPlayer& player = *rig.player;
    ASSERT_TRUE(player.Play(name));
    for (int i = 0; i < 127; ++i) player.Update(0.1f);
    ASSERT_NEAR(player.GetElapsedSeconds(), 12.7, 1e-4);
    ASSERT_TRUE(player.PausePlaying());

    rig.failRewrites = true;
    QvTest::LogRecorder log;
    EXPECT_FALSE(player.TrimRemaining());
    EXPECT_TRUE(log.Contains("narration is kept as it was"));
    EXPECT_EQ(player.GetState(), NarrationPlayer::Paused);
    EXPECT_EQ(QvTest::ReadFileBytes(KZ::FileSystem::GetAbsolutePath(rig.library.GetPathFromFilename("Long.qvn"),
                                                                    KZ::Location::ProgramData)),
              before);

    rig.failRewrites = false;
    ASSERT_TRUE(player.TrimRemaining());
    EXPECT_EQ(player.GetState(), NarrationPlayer::Idle);
    EXPECT_EQ(player.GetAreMenusDirty(), std::make_pair(true, true));
    const NarrationFile trimmed = rig.Read("Long");
    EXPECT_EQ(trimmed.narration.narrationDurationSeconds, 12);
    EXPECT_EQ(trimmed.projectNames, std::vector<std::string>{"Project"});
    const std::vector<Frame> kept = ParseStream(Rig::Content(trimmed.narration.recording));
    ASSERT_EQ(kept.size(), 13u);
    EXPECT_EQ(kept.back().time, 12.0);
}

// Redubbing: the voice of the recording is dropped, every other record is kept in a frame of
// its real length, and each new microphone block becomes an audio frame at the time of the
// frame during which it arrived.
TEST(NarrationPlayer, RedubReplacesTheVoice) {
    Rig rig;
    const std::vector<int16_t> oldVoice = VoiceBlock(1);
    const std::string name = rig.Save("Dub", {{0.0, Timepoint(1)},
                                             {0.1, Voice(0.1, oldVoice)},
                                             {0.2, Timepoint(2) + Voice(0.2, oldVoice)},
                                             {0.3, Timepoint(3)},
                                             {0.4, Voice(0.4, oldVoice)}});
    NarrationPlayer& player = *rig.player;
    ASSERT_TRUE(player.Play(name));
    player.SetIsRedubbingAudio(true);
    std::vector<std::vector<int16_t>> newVoice;
    for (int step = 0; step < 8 && player.GetState() == NarrationPlayer::Playing; ++step) {
        if (step == 0 || step == 2) {
            newVoice.push_back(VoiceBlock(100 + step));
            player.UpdateAudioBuffer(newVoice.back().data(), 2708, double(step));
        }
        player.Update(0.1f);
    }
    ASSERT_EQ(player.GetState(), NarrationPlayer::Idle);
    EXPECT_FALSE(player.GetIsRedubbingAudio());

    const std::vector<Frame> frames = ParseStream(Rig::Content(rig.Read("Dub").narration.recording));
    // The second block arrived during the frame at 0.3: the frame at 0.2 lost its old voice
    // and keeps its timepoint alone, 8 bytes long.
    std::vector<std::pair<double, Bytes>> expected = {{0.0, Timepoint(1)},
                                                      {0.0, Voice(0.0, newVoice[0])},
                                                      {0.2, Timepoint(2)},
                                                      {0.3, Timepoint(3)},
                                                      {0.3, Voice(0.3, newVoice[1])}};
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].time, expected[i].first) << i;
        EXPECT_TRUE(frames[i].payload == expected[i].second) << "frame " << i;
    }
    for (const Frame& frame : frames)
        EXPECT_EQ(frame.payload.find(Bytes(reinterpret_cast<const char*>(oldVoice.data()), 64)), Bytes::npos)
            << "none of the old voice is left";
}

// The video of a narration: the next free name in the videos folder and the configured size.
TEST(NarrationPlayer, RecordVideoTakesTheNextFreeNameAndTheConfiguredSize) {
    Rig rig;
    const std::string name = rig.Save("Tour", {{0.0, Timepoint(1)}, {9.0, Timepoint(2)}});
    for (const char* taken : {"Tour.mp4", "Tour2.mp4"}) {
        const std::filesystem::path path = KZ::FileSystem::GetAbsolutePath(taken, KZ::Location::UserVideos);
        std::filesystem::create_directories(path.parent_path());
        QvTest::WriteFileBytes(path, "x");
    }
    struct Case {
        const char* mode;
        glm::ivec2 size;
    };
    ConfigManager::SetIntVariable("videoCaptureResolution", 1080);
    for (const Case& c : {Case{"mp4", {1920, 1080}}, Case{"Stereo for PC", {1080, 1080}},
                          Case{"Stereo for Phone", {1080, 1080}}}) {
        ConfigManager::SetStringVariable("videoCaptureMode", c.mode);
        ASSERT_TRUE(rig.player->Play(name));
        EXPECT_EQ(rig.player->RecordVideo(), "Tour3");
        ASSERT_FALSE(rig.videos.empty());
        EXPECT_EQ(rig.videos.back().first, "Tour3");
        EXPECT_EQ(rig.videos.back().second, c.size) << c.mode;
        rig.player->StopPlaying();
    }
    ConfigManager::SetStringVariable("videoCaptureMode", "mp4");
    EXPECT_EQ(rig.player->RecordVideo(), "") << "nothing plays";
}

// The video of a replay ends when the replay ends, whatever ends it: its last frame, a stop
// while playing or paused, a frame it cannot read, an empty recording, the end of play-all.
// A replay stopped by damage is counted; a replay without a video ends none.
TEST(NarrationPlayer, AVideoEndsWhenItsReplayEndsWhateverEndsIt) {
    Bytes cut = Stream({{0.0, Timepoint(5)}});
    Put(cut, 0.2);
    Put(cut, int32_t(1000));
    cut += "abc";
    struct Case {
        const char* what;
        Bytes stream;
        std::function<void(NarrationPlayer&)> during;  // after the first step
        bool video;
        int failed;
    };
    const Bytes whole = Stream({{0.0, Timepoint(1)}, {0.3, Timepoint(2)}});
    const std::vector<Case> cases = {
        {"its last frame", whole, nullptr, true, 0},
        {"a stop", whole, [](NarrationPlayer& p) { p.StopPlaying(); }, true, 0},
        {"a stop while paused", whole, [](NarrationPlayer& p) { p.PausePlaying(), p.StopPlaying(); }, true, 0},
        {"a frame cut short", cut, nullptr, true, 1},
        {"an empty recording", Bytes(), nullptr, true, 0},
        {"play-all past the library's last", whole, [](NarrationPlayer& p) { p.SetIsPlayingAll(true); }, true, 0},
        {"no video", cut, nullptr, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        NarrationFile record;
        record.narration.recording = PlayerMemoryOf(c.stream);
        ASSERT_TRUE(rig.library.UpdateNarrationFile(record, "Filmed"));
        NarrationPlayer& player = *rig.player;
        ASSERT_TRUE(player.Play("Filmed"));
        if (c.video) {
            ASSERT_EQ(player.RecordVideo(), "Filmed");
        }
        QvTest::LogRecorder log;
        player.Update(0.1f);
        if (c.during) c.during(player);
        for (int i = 0; i < 20 && player.GetState() != NarrationPlayer::Idle; ++i) player.Update(0.1f);
        EXPECT_EQ(player.GetState(), NarrationPlayer::Idle);
        EXPECT_EQ(rig.videoEnds, c.video ? 1 : 0);
        EXPECT_EQ(player.GetFailedReplayCount(), c.failed);
        // A later replay without a video ends none.
        ASSERT_TRUE(player.Play("Filmed"));
        player.StopPlaying();
        EXPECT_EQ(rig.videoEnds, c.video ? 1 : 0);
    }
}

// In a session the narrator's replay leaves as type-104 datagrams, each carrying one frame's
// records behind a header that is zero but for its type; the peer hears them and the local
// world state keeps none of them.
TEST(NarrationPlayer, InASessionTheReplayGoesToThePeer) {
    Rig rig;
    const std::vector<int16_t> voice = VoiceBlock(3);
    const std::vector<Frame> frames = {{0.0, Timepoint(7)}, {0.1, Voice(0.1, voice)}, {0.2, Timepoint(8) + Timepoint(9)}};
    const std::string name = rig.Save("Session", frames);

    ScriptedServer::Peer peer;
    rig.client.SetClock([] { return 0.0; });
    rig.client.SetNetworkSettings(peer.Settings());
    rig.client.Init();
    ServerInfo server;
    server.address = LoopbackTest::k_loopback;
    server.name = "Lab";
    rig.client.Connect(server, "");
    rig.client.Update(0.016f);
    peer.ReceiveAll(200);
    ASSERT_EQ(rig.client.GetState(), MultiplayerClient::Connected);
    const Bytes audioBefore = AudioOf(rig.world);

    ASSERT_TRUE(rig.player->Play(name));
    for (int i = 0; i < 5; ++i) rig.Step(0.1f);
    EXPECT_EQ(rig.player->GetState(), NarrationPlayer::Playing) << "the session's narration state mirrors it";
    rig.client.Update(0.0f);

    // Small frames go whole; the voice frame, too large for one datagram, goes in numbered
    // fragments that each repeat its record type.
    std::vector<Bytes> heard;
    std::vector<ScriptedServer::Bytes> fragments;
    for (const ScriptedServer::Bytes& datagram : peer.ReceiveAll(300)) {
        if (datagram.size() <= 34 || datagram[16] != 104) continue;
        if (ScriptedServer::Get<uint16_t>(datagram, 32) > 1) {
            fragments.push_back(datagram);
            continue;
        }
        const Bytes header(datagram.begin() + 4, datagram.begin() + 34);
        const Bytes payload(datagram.begin() + 34, datagram.end());
        for (const Frame& frame : frames)
            if (payload == frame.payload) {
                EXPECT_EQ(header, Bytes(12, '\0') + '\x68' + Bytes(17, '\0')) << "a replayed frame's header";
                heard.push_back(payload);
            }
    }
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(heard[0] == frames[0].payload);
    EXPECT_TRUE(heard[1] == frames[2].payload);
    ASSERT_GE(fragments.size(), 2u);
    Bytes voiceHeard(fragments[0].begin() + 34, fragments[0].begin() + 38);
    for (uint16_t part = 0; part < fragments.size(); ++part)
        for (const ScriptedServer::Bytes& fragment : fragments)
            if (ScriptedServer::Get<uint16_t>(fragment, 30) == part) voiceHeard.append(fragment.begin() + 38, fragment.end());
    EXPECT_TRUE(voiceHeard == frames[1].payload);
    EXPECT_EQ(rig.world.Read<uint32_t>(StateSync::Global::k_timepointID), 0u) << "the local state is not replayed into";
    EXPECT_TRUE(AudioOf(rig.world) == audioBefore);
}
