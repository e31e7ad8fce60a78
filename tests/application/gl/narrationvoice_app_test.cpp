// The narrator's voice in a narration's video: a narration recorded in the running engine with
// six voice blocks of a 600 Hz tone, then `qvistor narration-video`, whose replay
// the audio scene plays and hands to the video: the AAC stream carries all of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "apps/qvistor/viewproject.h"
#include "audio/audioscene.h"
#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "projects/voxelproject/gl/projecttestsupport.h"
#include "application/frame/qvapplication.h"
#include "support/statusassert.h"
#include "support/testsupport.h"

namespace {

std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

}  // namespace

TEST(NarrationVoiceApp, TheNarratorsVoiceReachesTheVideo) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    ConfigManager::LoadConfig();
    ConfigManager::SetBoolVariable("showBoundingBox", false);
    ConfigManager::SetBoolVariable("useMSAA", false);
    ConfigManager::SetStringVariable("videoCaptureMode", "mp4");
    ConfigManager::SetIntVariable("captureFrameRate", 30);
    ConfigManager::SaveConfig();
    QvTest::ScratchDir dir;
    // Names of this run: the libraries of the test's home keep those of earlier runs.
    const std::string project = "voiced" + std::to_string(getpid());
    ASSERT_TRUE(QvTest::MakeProject(dir.Path(), project, 1, 1));
    ExecutionDriver driver;
    ASSERT_EQ(driver.Initialize(true), 0);
    driver.BringForeground();
    driver.Update();
    qvApplication& app = *driver.GetApp();
    Core& core = *app.GetCorePointer();
    ASSERT_NE(core.GetAudioScene(), nullptr);
    NarrationPlayer& player = *core.GetNarrationPlayer();
    ASSERT_TRUE(QvTest::Succeeded(QvApp::OpenProjectForView(driver, (dir / project).string())));
    ASSERT_TRUE(QvTest::Succeeded(QvApp::StreamProject(driver)));

    const std::string name = "Spoken" + std::to_string(getpid());
    player.RecordWithCountdown(name);
    for (int i = 0; i < 2000 && player.GetState() != NarrationPlayer::Recording; ++i) driver.Update();
    ASSERT_EQ(player.GetState(), NarrationPlayer::Recording);
    // The microphone's blocks as the scene hands them to the client (no microphone exists
    // here): one every frame, but no closer than 0.05 s of the client's clock, so that each
    // lands in a video frame of its own when the replay runs at 30 frames a second.
    MultiplayerClient& client = *core.GetMultiplayerClient();
    int blocks = 0;
    double last = -1.0;
    for (int i = 0; i < 4000 && blocks < 6; ++i) {
        if (client.GetTime() - last >= 0.05) {
            std::vector<int16_t> block(1354);
            for (int s = 0; s < 1354; ++s)
                block[size_t(s)] = int16_t(std::lround(6000.0 * std::sin(2.0 * M_PI * 600.0 * s / 12000.0)));
            client.UpdateAudioBuffer(block.data(), 2708, client.GetTime());
            last = client.GetTime();
            ++blocks;
        }
        driver.Update();
    }
    // The blocks came faster than they play (a speaker's arrive as they are spoken): the
    // recording goes on until their sound has ended, as it would have, or the video, which
    // lasts as long as the recording, would end before the last of them on a fast machine.
    const double soundEnds = last + blocks * 1354.0 / 12000.0;
    for (int i = 0; i < 20000 && client.GetTime() < soundEnds; ++i) driver.Update();
    driver.Update();
    ASSERT_TRUE(player.StopRecording());
    ASSERT_TRUE(player.SaveRecording());
    (void)app.CloseOpenedProject();
    ASSERT_EQ(blocks, 6);

    const std::string log = (dir / "video.log").string();
    const std::string printed =
        Output(std::string(QV_QVISTOR_APP) + " narration-video " + name + " --resolution 180 2> '" + log + "'");
    ASSERT_FALSE(printed.empty()) << QvTest::ReadFileBytes(log);
    const std::filesystem::path video = printed.substr(0, printed.size() - 1);
    const std::string probe = Output("ffprobe -v error -select_streams a -count_packets -show_entries "
                                     "stream=codec_name,sample_rate,channels -of default=noprint_wrappers=1 '" +
                                     video.string() + "'");
    EXPECT_NE(probe.find("codec_name=aac\nsample_rate=12000\nchannels=1"), std::string::npos) << probe;
    const std::string raw = Output("ffmpeg -v error -i '" + video.string() + "' -vn -f s16le -ac 1 -ar 12000 - 2>/dev/null");
    std::vector<int16_t> decoded(raw.size() / 2);
    std::memcpy(decoded.data(), raw.data(), decoded.size() * 2);
    // Every recorded block, and nothing else, sounds in the track: the energy of six blocks of
    // 1,354 samples of amplitude 6,000, the rest silence.
    const double expected = 0.5 * 6000.0 * 6000.0 * blocks * 1354.0;
    double energy = 0.0;
    for (const int16_t sample : decoded) energy += double(sample) * sample;
    EXPECT_GT(energy, 0.8 * expected) << blocks << " blocks, " << decoded.size() << " samples decoded";
    EXPECT_LT(energy, 1.25 * expected) << blocks << " blocks, " << decoded.size() << " samples decoded";
    EXPECT_GE(decoded.size(), size_t(blocks) * 1354u);
}
