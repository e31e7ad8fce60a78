// A narration recorded in the running engine under Xvfb (countdown, the narrator's head and
// project, the replay of the saved file) and `qvistor narration-video` rendering it: an
// H.264/AAC video under the next free name whose frames are the narration's length on the
// video's clock less the frames skipped until the narrator's view was placed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "apps/qvistor/viewproject.h"
#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "datalibraries/narrationlibrary.h"
#include "application/core/executiondriver.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationfile.h"
#include "narration/narrationplayer.h"
#include "projects/voxelproject/gl/projecttestsupport.h"
#include "application/frame/qvapplication.h"
#include "support/statusassert.h"
#include "support/testsupport.h"

namespace {

std::string VideoShell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// The time of the recording's last frame.
double LastFrameTime(const KZ::FileHandle& recording) {
    const auto* bytes = static_cast<const char*>(recording.GetPointerConst());
    double last = 0.0;
    for (uint64_t at = 0; at + 12 <= recording.GetSize();) {
        int32_t length = 0;
        std::memcpy(&last, bytes + at, 8);
        std::memcpy(&length, bytes + at + 8, 4);
        at += 12 + uint64_t(length);
    }
    return last;
}

}  // namespace

TEST(NarrationVideoApp, ARecordedNarrationBecomesAVideoUnderTheNextFreeName) {
    ConfigManager::LoadConfig();
    ConfigManager::SetBoolVariable("showBoundingBox", false);
    ConfigManager::SetBoolVariable("useMSAA", false);
    ConfigManager::SetStringVariable("videoCaptureMode", "mp4");
    ConfigManager::SetIntVariable("captureFrameRate", 30);
    ConfigManager::SaveConfig();
    QvTest::ScratchDir dir;
    // Names of this run: the libraries of the test's home keep those of earlier runs.
    const std::string project = "toured" + std::to_string(getpid());
    const std::string name = "Tour" + std::to_string(getpid());
    ASSERT_TRUE(QvTest::MakeProject(dir.Path(), project, 1, 1));
    ExecutionDriver driver;
    ASSERT_EQ(driver.Initialize(true), 0);
    driver.BringForeground();
    driver.Update();
    qvApplication& app = *driver.GetApp();
    Core& core = *app.GetCorePointer();
    NarrationPlayer& player = *core.GetNarrationPlayer();
    ASSERT_TRUE(QvTest::Succeeded(QvApp::OpenProjectForView(driver, (dir / project).string())));
    ASSERT_TRUE(QvTest::Succeeded(QvApp::StreamProject(driver)));

    // Recorded as the podium starts it: a countdown, then about a second and a half.
    player.RecordWithCountdown(name);
    for (int i = 0; i < 2000 && player.GetState() != NarrationPlayer::Recording; ++i) driver.Update();
    ASSERT_EQ(player.GetState(), NarrationPlayer::Recording);
    MultiplayerClient& client = *core.GetMultiplayerClient();
    for (int i = 0; i < 2000 && client.GetTime() < 1.5; ++i) driver.Update();
    driver.Update();
    ASSERT_TRUE(player.StopRecording());
    ASSERT_TRUE(player.SaveRecording());
    const NarrationFile saved = player.ReadNarrationFile(name);
    ASSERT_TRUE(saved.narration.recording.Valid());
    EXPECT_EQ(saved.projectNames, std::vector<std::string>{project});
    EXPECT_EQ(saved.preview.GetSize(), 16u + 160u * 90u * 3u) << "the preview came from a drawn frame";
    const double length = LastFrameTime(saved.narration.recording);
    ASSERT_GT(length, 1.4);
    (void)app.CloseOpenedProject();

    // NAME.mp4 is taken: the video goes to NAME2.mp4.
    const std::filesystem::path taken = KZ::FileSystem::GetAbsolutePath(name + ".mp4", KZ::Location::UserVideos);
    std::filesystem::create_directories(taken.parent_path());
    QvTest::WriteFileBytes(taken, "taken");
    const std::string log = (dir / "video.log").string();
    const std::string printed =
        VideoShell(std::string(QV_QVISTOR_APP) + " narration-video " + name + " --resolution 180 2> '" + log + "'");
    const std::filesystem::path video = KZ::FileSystem::GetAbsolutePath(name + "2.mp4", KZ::Location::UserVideos);
    ASSERT_EQ(printed, video.lexically_normal().string() + "\n") << QvTest::ReadFileBytes(log);
    EXPECT_EQ(QvTest::ReadFileBytes(taken), "taken");

    int encoded = -1, skipped = -1;
    const std::string said = QvTest::ReadFileBytes(log);
    const size_t at = said.find("qvistor: ");
    ASSERT_NE(at, std::string::npos) << said;
    ASSERT_EQ(std::sscanf(said.c_str() + said.rfind("qvistor: "), "qvistor: %d frames encoded, %d skipped", &encoded,
                          &skipped),
              2)
        << said;
    // Held pictures (for the frames skipped before the first) are pictures of the video too.
    int pictures = -1;
    ASSERT_EQ(std::sscanf(said.c_str() + said.rfind("; "), "; %d pictures in the video", &pictures), 1) << said;
    EXPECT_GE(pictures, encoded);
    EXPECT_LE(pictures, encoded + 2);
    // The video's clock runs until the frame after the narration's last one was replayed.
    EXPECT_NEAR(encoded + skipped, length * 30.0, 3.0) << said;
    const std::string probe = VideoShell("ffprobe -v error -count_frames -show_entries "
                                  "stream=codec_name,width,height,sample_rate,channels,nb_read_frames "
                                  "-of default=noprint_wrappers=1 '" + video.string() + "'");
    EXPECT_NE(probe.find("codec_name=h264\nwidth=320\nheight=180\nnb_read_frames=" + std::to_string(pictures)),
              std::string::npos)
        << probe;
    EXPECT_NE(probe.find("codec_name=aac\nsample_rate=12000\nchannels=1"), std::string::npos) << probe;
}
