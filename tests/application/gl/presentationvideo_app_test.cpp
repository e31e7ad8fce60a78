// Two narrations recorded in the running engine under Xvfb, joined by `qvistor presentations
// create` and rendered by `qvistor presentation-video`: the video goes to the next free name,
// holds H.264 and AAC, and its frames are both narrations' lengths on the video's clock (less
// the frames skipped until each narrator's view was placed), so it ends with the last one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "apps/qvistor/viewproject.h"
#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "application/frame/hud.h"
#include "application/core/executiondriver.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationfile.h"
#include "narration/narrationplayer.h"
#include "presentations/presentationmanager.h"
#include "datalibraries/presentationlibrary.h"
#include "datalibraries/volumelibrary.h"
#include "projects/voxelproject/gl/projecttestsupport.h"
#include "application/frame/qvapplication.h"
#include "support/statusassert.h"
#include "support/testsupport.h"

namespace {

std::string PresentationShell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// The time of a recording's last frame.
double LastPresentedFrameTime(const KZ::FileHandle& recording) {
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

// How much the grey values of a 320 x 180 video's frame at `seconds` vary in the rectangle
// [x0, x1) x [y0, y1) (rows from the top): the room's walls are plain, a volume is not.
double Variation(const std::filesystem::path& video, double seconds, int x0, int x1, int y0, int y1) {
    const std::string grey = PresentationShell("ffmpeg -v error -ss " + std::to_string(seconds) + " -i '" +
                                               video.string() + "' -frames:v 1 -f rawvideo -pix_fmt gray -");
    EXPECT_EQ(grey.size(), 320u * 180u);
    if (grey.size() != 320u * 180u) return 0.0;
    double sum = 0.0, squares = 0.0;
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++count) {
            const double v = double(uint8_t(grey[size_t(y) * 320 + size_t(x)]));
            sum += v;
            squares += v * v;
        }
    const double mean = sum / count;
    return std::sqrt(squares / count - mean * mean);
}

// Records one narration of `name`, about 1.2 s long, of the project open in the engine.
void RecordNarration(ExecutionDriver& driver, NarrationPlayer& player, MultiplayerClient& client, const char* name) {
    player.RecordWithCountdown(name);
    for (int i = 0; i < 2000 && player.GetState() != NarrationPlayer::Recording; ++i) driver.Update();
    ASSERT_EQ(player.GetState(), NarrationPlayer::Recording);
    for (int i = 0; i < 2000 && client.GetTime() < 1.2; ++i) driver.Update();
    driver.Update();
    ASSERT_TRUE(player.StopRecording());
    ASSERT_TRUE(player.SaveRecording());
}

// The settings of a video run, and libraries and the named videos emptied: the test's home
// outlives a run.
void StartVideoHome(std::initializer_list<const char*> videos) {
    ConfigManager::LoadConfig();
    ConfigManager::SetBoolVariable("showBoundingBox", false);
    ConfigManager::SetBoolVariable("useMSAA", false);
    ConfigManager::SetStringVariable("videoCaptureMode", "mp4");
    ConfigManager::SetIntVariable("captureFrameRate", 30);
    ConfigManager::SaveConfig();
    std::error_code error;
    for (const char* kept : {"presentation", "narration", "narrationLibrary.json"})
        std::filesystem::remove_all(KZ::FileSystem::GetAbsolutePath(kept, KZ::Location::ProgramData), error);
    for (const char* video : videos)
        std::filesystem::remove(KZ::FileSystem::GetAbsolutePath(video, KZ::Location::UserVideos), error);
}

}  // namespace

TEST(PresentationVideoApp, TwoRecordedNarrationsBecomeOneVideoUnderTheNextFreeName) {
    StartVideoHome({"Talk.mp4", "Talk2.mp4", "Talk3.mp4"});
    QvTest::ScratchDir dir;
    ASSERT_TRUE(QvTest::MakeProject(dir.Path(), "shown", 1, 1));
    ExecutionDriver driver;
    ASSERT_EQ(driver.Initialize(true), 0);
    driver.BringForeground();
    driver.Update();
    qvApplication& app = *driver.GetApp();
    Core& core = *app.GetCorePointer();
    NarrationPlayer& player = *core.GetNarrationPlayer();
    MultiplayerClient& client = *core.GetMultiplayerClient();
    ASSERT_TRUE(QvTest::Succeeded(QvApp::OpenProjectForView(driver, (dir / "shown").string())));
    ASSERT_TRUE(QvTest::Succeeded(QvApp::StreamProject(driver)));

    double total = 0.0;
    for (const char* name : {"Intro", "Outro"}) {
        ASSERT_NO_FATAL_FAILURE(RecordNarration(driver, player, client, name));
        const NarrationFile saved = player.ReadNarrationFile(name);
        ASSERT_TRUE(saved.narration.recording.Valid()) << name;
        total += LastPresentedFrameTime(saved.narration.recording);
    }
    (void)app.CloseOpenedProject();

    const std::string app_ = QV_QVISTOR_APP;
    const std::string made = PresentationShell(app_ + " presentations create Talk Intro Outro 2>&1");
    ASSERT_EQ(made, "presentation/Talk.qvp\n");
    const std::string listed = PresentationShell(app_ + " presentations list 2>&1");
    EXPECT_EQ(listed.rfind("presentation/Talk.qvp\t2 narrations\t", 0), 0u) << listed;

    for (const char* taken : {"Talk.mp4", "Talk2.mp4"}) {
        const std::filesystem::path path = KZ::FileSystem::GetAbsolutePath(taken, KZ::Location::UserVideos);
        std::filesystem::create_directories(path.parent_path());
        QvTest::WriteFileBytes(path, "taken");
    }
    const std::string log = (dir / "video.log").string();
    const std::string printed = PresentationShell(app_ + " presentation-video Talk --resolution 180 2> '" + log + "'");
    const std::filesystem::path video = KZ::FileSystem::GetAbsolutePath("Talk3.mp4", KZ::Location::UserVideos);
    ASSERT_EQ(printed, video.lexically_normal().string() + "\n") << QvTest::ReadFileBytes(log);
    EXPECT_EQ(QvTest::ReadFileBytes(KZ::FileSystem::GetAbsolutePath("Talk2.mp4", KZ::Location::UserVideos)), "taken");

    int encoded = -1, skipped = -1;
    const std::string said = QvTest::ReadFileBytes(log);
    ASSERT_NE(said.rfind("qvistor: "), std::string::npos) << said;
    ASSERT_EQ(std::sscanf(said.c_str() + said.rfind("qvistor: "), "qvistor: %d frames encoded, %d skipped", &encoded,
                          &skipped),
              2)
        << said;
    // Held pictures (for the frames skipped before the first) are pictures of the video too.
    int pictures = -1;
    ASSERT_EQ(std::sscanf(said.c_str() + said.rfind("; "), "; %d pictures in the video", &pictures), 1) << said;
    EXPECT_GE(pictures, encoded);
    EXPECT_LE(pictures, encoded + 2);
    // The video's clock runs through both narrations and stops after the last one.
    EXPECT_NEAR(encoded + skipped, total * 30.0, 6.0) << said;
    const std::string probe = PresentationShell("ffprobe -v error -count_frames -show_entries "
                                                "stream=codec_name,width,height,sample_rate,channels,nb_read_frames "
                                                "-of default=noprint_wrappers=1 '" + video.string() + "'");
    EXPECT_NE(probe.find("codec_name=h264\nwidth=320\nheight=180\nnb_read_frames=" + std::to_string(pictures)),
              std::string::npos)
        << probe;
    EXPECT_NE(probe.find("codec_name=aac\nsample_rate=12000\nchannels=1"), std::string::npos) << probe;
    fprintf(stderr, "presentation video: %d frames encoded, %d skipped, narrations %.3f s\n%s", encoded, skipped, total,
            probe.c_str());

    // Pictures and sound share the video's clock: both streams last as long as its steps,
    // the skipped ones included.
    const std::string lengths = PresentationShell("ffprobe -v error -show_entries stream=codec_type,duration -of csv=p=0 '" +
                                                  video.string() + "'");
    double pictureSeconds = -1.0, soundSeconds = -1.0;
    ASSERT_EQ(std::sscanf(lengths.c_str(), "video,%lf\naudio,%lf", &pictureSeconds, &soundSeconds), 2) << lengths;
    EXPECT_NEAR(pictureSeconds, (encoded + skipped) / 30.0, 1.5 / 30.0) << lengths;
    EXPECT_NEAR(soundSeconds, pictureSeconds, 1024.0 / 12000.0) << lengths;

    // The replay opens the recorded project: the middle of the video shows the volume's
    // speckled texture where the empty room has its plain wall (above the middle, where a
    // head-up warning may still stand).
    EXPECT_GT(Variation(video, 1.5, 112, 208, 40, 66), 15.0) << "the centre of the video is plain: no project shows";
}

// A presentation of a project made by `qvistor create-project`, as a user makes one: the
// narration names the project as the volume library lists it, and presentation-video finds it
// there (nothing is said of a missing project, and the engine shows no warning of one), and
// the video shows the volume.
TEST(PresentationVideoApp, APresentationOfAConvertedProjectFindsItsProjectAndShowsIt) {
    StartVideoHome({"Tour.mp4"});
    const std::filesystem::path video = KZ::FileSystem::GetAbsolutePath("Tour.mp4", KZ::Location::UserVideos);
    QvTest::ScratchDir dir;
    const std::string app_ = QV_QVISTOR_APP;
    const std::string made = PresentationShell(app_ + " generate-sample '" + (dir / "stack").string() +
                                               "' 64 64 16 >/dev/null && " + app_ + " create-project '" +
                                               (dir / "stack" / "sample_0000.tif").string() + "' '" +
                                               (dir / "projects").string() + "' tour 2>&1");
    ASSERT_NE(made.find("Added project \"tour\" to library."), std::string::npos) << made;

    ExecutionDriver driver;
    ASSERT_EQ(driver.Initialize(true), 0);
    driver.BringForeground();
    driver.Update();
    qvApplication& app = *driver.GetApp();
    Core& core = *app.GetCorePointer();
    ASSERT_TRUE(QvTest::Succeeded(QvApp::OpenProjectForView(driver, (dir / "projects" / "tour").string())));
    ASSERT_TRUE(QvTest::Succeeded(QvApp::StreamProject(driver)));
    ASSERT_NO_FATAL_FAILURE(RecordNarration(driver, *core.GetNarrationPlayer(), *core.GetMultiplayerClient(), "Walk"));
    EXPECT_EQ(core.GetNarrationPlayer()->ReadNarrationFile("Walk").projectNames, std::vector<std::string>{"tour"});
    (void)app.CloseOpenedProject();

    ASSERT_EQ(PresentationShell(app_ + " presentations create Tour Walk 2>&1"), "presentation/Tour.qvp\n");
    const std::string log = (dir / "video.log").string();
    const std::string printed = PresentationShell(app_ + " presentation-video Tour --resolution 180 2> '" + log + "'");
    const std::string said = QvTest::ReadFileBytes(log);
    ASSERT_EQ(printed, video.lexically_normal().string() + "\n") << said;
    EXPECT_EQ(said.find("is not in the volume library"), std::string::npos) << said;

    // The engine's own check of the same presentation warns of nothing.
    core.GetPresentationLibrary()->ReloadLibrary();
    core.GetVolumeLibrary()->ReloadLibrary();
    EXPECT_TRUE(core.GetPresentationManager()->CheckProjects("Tour").empty());
    EXPECT_FALSE(core.GetHUD()->IsWarningActive());
    // The sample's blobs, right of the middle, where the empty room's wall is plain.
    EXPECT_GT(Variation(video, 0.8, 185, 225, 76, 100), 15.0) << "the video shows no volume";
}

