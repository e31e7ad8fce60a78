// The narrator's voice in a narration's video: a narration recorded in the running engine with
// a voice block every 0.113 s of a 600 Hz tone, then `qvistor narration-video`, whose replay
// the audio scene plays and hands to the video: the AAC stream carries the tone's samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/qvistor/viewproject.h"
#include "audio/audioscene.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "executiondriver.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "projects/voxelproject/gl/projecttestsupport.h"
#include "qvapplication.h"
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

// The energy at `hertz` of 12 kHz samples (Goertzel, per sample of amplitude 1 sine: 1/2).
double ToneEnergy(const std::vector<int16_t>& samples, double hertz) {
    const double w = 2.0 * M_PI * hertz / 12000.0;
    double energy = 0.0;
    constexpr size_t k_window = 1200;
    for (size_t at = 0; at + k_window <= samples.size(); at += k_window) {
        double s1 = 0.0, s2 = 0.0;
        for (size_t i = 0; i < k_window; ++i) {
            const double s = samples[at + i] + 2.0 * std::cos(w) * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
        energy += 2.0 * power / double(k_window);
    }
    return energy;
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
    ASSERT_TRUE(QvTest::MakeProject(dir.Path(), "voiced", 1, 1));
    ExecutionDriver driver;
    ASSERT_EQ(driver.Initialize(true), 0);
    driver.BringForeground();
    driver.Update();
    qvApplication& app = *driver.GetApp();
    Core& core = *app.GetCorePointer();
    ASSERT_NE(core.GetAudioScene(), nullptr);
    NarrationPlayer& player = *core.GetNarrationPlayer();
    ASSERT_TRUE(QvApp::OpenProjectForView(driver, (dir / "voiced").string()));
    ASSERT_TRUE(QvApp::StreamProject(driver));

    player.RecordWithCountdown("Spoken");
    for (int i = 0; i < 2000 && player.GetState() != NarrationPlayer::Recording; ++i) driver.Update();
    ASSERT_EQ(player.GetState(), NarrationPlayer::Recording);
    // The microphone's blocks as the scene hands them to the client, one per 1,354 samples of
    // time; no microphone exists here.
    MultiplayerClient& client = *core.GetMultiplayerClient();
    const double start = client.GetTime();
    int blocks = 0;
    for (int i = 0; i < 4000 && client.GetTime() - start < 1.6; ++i) {
        if (client.GetTime() - start >= blocks * 1354.0 / 12000.0) {
            std::vector<int16_t> block(1354);
            for (int s = 0; s < 1354; ++s)
                block[size_t(s)] = int16_t(std::lround(6000.0 * std::sin(2.0 * M_PI * 600.0 * (blocks * 1354 + s) / 12000.0)));
            client.UpdateAudioBuffer(block.data(), 2708, client.GetTime());
            ++blocks;
        }
        driver.Update();
    }
    ASSERT_TRUE(player.StopRecording());
    ASSERT_TRUE(player.SaveRecording());
    app.CloseOpenedProject();
    ASSERT_GE(blocks, 12);

    const std::string printed = Output(std::string(QV_QVISTOR_APP) + " narration-video Spoken --resolution 180 2>/dev/null");
    ASSERT_FALSE(printed.empty());
    const std::filesystem::path video = printed.substr(0, printed.size() - 1);
    const std::string probe = Output("ffprobe -v error -select_streams a -count_packets -show_entries "
                                     "stream=codec_name,sample_rate,channels -of default=noprint_wrappers=1 '" +
                                     video.string() + "'");
    EXPECT_NE(probe.find("codec_name=aac\nsample_rate=12000\nchannels=1"), std::string::npos) << probe;
    const std::string raw = Output("ffmpeg -v error -i '" + video.string() + "' -vn -f s16le -ac 1 -ar 12000 - 2>/dev/null");
    std::vector<int16_t> decoded(raw.size() / 2);
    std::memcpy(decoded.data(), raw.data(), decoded.size() * 2);
    // Every recorded block, and no more, carries the tone: 6,000 of amplitude over
    // blocks x 1,354 samples (the first blocks may play before the narrator's view is placed).
    const double expected = 0.5 * 6000.0 * 6000.0 * blocks * 1354.0;
    const double energy = ToneEnergy(decoded, 600.0);
    EXPECT_GT(energy, 0.75 * expected) << blocks << " blocks, " << decoded.size() << " samples decoded";
    EXPECT_LT(energy, 1.2 * expected) << blocks << " blocks, " << decoded.size() << " samples decoded";
    EXPECT_GE(decoded.size(), size_t(blocks) * 1354u);
}
