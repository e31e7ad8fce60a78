// Capture in the running engine under Xvfb: a snapshot through the capture manager and its
// PNG, JPEG and TIFF files; a key-frame video rendered frame by frame at its own clock and
// compared with off-screen renders of the same times; the host program's capture-keyframes
// checked with ffprobe; and the library thumbnail `qvistor view` stores.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "apps/qvistor/viewproject.h"
#include "capture/capturemanager.h"
#include "capture/imageoperations.h"
#include "capture/keyframecapturereceiver.h"
#include "capture/snapshotcapturereceiver.h"
#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "application/services/media/corecaptureservices.h"
#include "datalibraries/volumelibrary.h"
#include "application/core/executiondriver.h"
#include "volume/octreedriver/itransformation.h"
#include "voxels/raster.h"
#include "volume/renderschemes/renderschemes.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzcommon.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/voxelproject/gl/projecttestsupport.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/frame/qvapplication.h"
#include "support/statusassert.h"
#include "support/testsupport.h"

namespace {

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// A picture or video decoded by FFmpeg into RGB24 frames, top row first.
std::string DecodeRgb(const std::filesystem::path& file) {
    return Shell("ffmpeg -v error -i '" + file.string() + "' -f rawvideo -pix_fmt rgb24 -");
}

// A raster's pixels top row first, without padding.
std::string Upright(const Raster& raster) {
    const glm::ivec3 size = raster.GetSize();
    std::string out;
    for (int y = size.y - 1; y >= 0; --y)
        out.append(reinterpret_cast<const char*>(raster.GetScanLinePtr(y, 0)), size_t(size.x) * 3);
    return out;
}

double Psnr(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty()) return 0.0;
    double squared = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(uint8_t(a[i])) - double(uint8_t(b[i]));
        squared += d * d;
    }
    const double mse = squared / double(a.size());
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// One frame drawn as a video's frame at `seconds`: while capturing, the capture manager moves
// the animation to the receiver's next frame time at its place in the frame, and the render
// has the video's field of view.
class VideoFrameSnapshot : public SnapshotCaptureReceiver {
public:
    VideoFrameSnapshot(glm::ivec2 size, float seconds, Raster& taken)
        : SnapshotCaptureReceiver(size, false, [&taken](Raster frame) { taken = std::move(frame); }),
          m_seconds(seconds) {}
    float GetNextFrameTime() const override { return m_seconds; }
    float GetFOV() const override { return 75.0f; }

private:
    float m_seconds;
};

class CaptureAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigManager::LoadConfig();
        ConfigManager::SetBoolVariable("showBoundingBox", false);
        ConfigManager::SetBoolVariable("hideKeyFrameIndicatorsByDefault", true);
        ConfigManager::SetBoolVariable("useMSAA", false);
        ConfigManager::SetStringVariable("videoCaptureMode", "mp4");
        ConfigManager::SetIntVariable("captureFrameRate", 30);
        ConfigManager::SaveConfig();
        ASSERT_TRUE(QvTest::MakeProject(m_dir.Path(), "captured", 1, 1));
        m_project = (m_dir / "captured").string();
        ASSERT_EQ(m_driver.Initialize(true), 0);
        m_driver.BringForeground();
        m_driver.Update();
        m_app = m_driver.GetApp();
        m_core = m_app->GetCorePointer();
    }
    // Frames until the capture manager has no receiver (bounded).
    void RunCapture(int limit) {
        CaptureManager& capture = *m_core->GetCaptureManager();
        for (int i = 0; i < limit && capture.GetCaptureReceiver(); ++i) m_driver.Update();
        ASSERT_EQ(capture.GetCaptureReceiver(), nullptr);
    }

    QvTest::ScratchDir m_dir;
    std::string m_project;
    ExecutionDriver m_driver;
    qvApplication* m_app = nullptr;
    Core* m_core = nullptr;
};

// One 640 x 480 frame arrives, once; its files decode upright and equal to it (JPEG at
// quality 95 within a PSNR of 35 dB), and it equals an off-screen render of the same view.
TEST_F(CaptureAppTest, ASnapshotArrivesOnceAndItsFilesDecodeUpright) {
    ASSERT_TRUE(QvTest::Succeeded(QvApp::OpenProjectForView(m_driver, m_project)));
    ASSERT_TRUE(QvTest::Succeeded(QvApp::StreamProject(m_driver)));
    CaptureManager& capture = *m_core->GetCaptureManager();
    std::vector<Raster> frames;
    capture.SetReciever(std::make_shared<SnapshotCaptureReceiver>(glm::ivec2(640, 480), false,
                                                                  [&frames](Raster frame) { frames.push_back(frame); }));
    RunCapture(5);
    m_driver.Update();
    ASSERT_EQ(frames.size(), 1u);
    const Raster& shot = frames[0];
    ASSERT_EQ(shot.GetSize(), glm::ivec3(640, 480, 1));
    ASSERT_EQ(shot.GetDataType(), Raster::RGB8);
    const Raster direct = m_app->OffScreenRender(glm::ivec2(640, 480), false, 60.0f);
    EXPECT_GT(Psnr(Upright(direct), Upright(shot)), 45.0) << "the snapshot is the off-screen render";

    const std::string upright = Upright(shot);
    ASSERT_TRUE(WritePngFile(shot, (m_dir / "shot.png").string(), KZ::Location::WorkingDir, false));
    ASSERT_TRUE(WriteTiffFile(shot, 3, (m_dir / "shot.tif").string(), false));
    ASSERT_TRUE(WriteJpegFile(shot, (m_dir / "shot.jpg").string(), KZ::Location::WorkingDir, 95, false));
    EXPECT_TRUE(DecodeRgb(m_dir / "shot.png") == upright) << "PNG";
    EXPECT_TRUE(DecodeRgb(m_dir / "shot.tif") == upright) << "TIFF";
    EXPECT_GT(Psnr(DecodeRgb(m_dir / "shot.jpg"), upright), 35.0) << "JPEG";
    // Not a flat picture: upright-ness would prove nothing.
    EXPECT_NE(upright.substr(0, 640 * 3), upright.substr(upright.size() - 640 * 3));
    (void)m_app->CloseOpenedProject();
}

// Key frames 2 s apart at 30 frames a second: 61 frames, the first and the last equal to
// off-screen renders of 0 and 2000 ms within 35 dB; then the host program captures the same
// stored animation, and ffprobe finds H.264 in 4:2:0 with AAC at 12 kHz mono.
// High-quality capture takes the project's own render to its finest stride and puts the
// user's stride back afterwards; the loaded render list, only a pattern, stays as it was.
TEST_F(CaptureAppTest, HighQualityCaptureSetsTheProjectsOwnStride) {
    ASSERT_TRUE(QvTest::Succeeded(QvApp::OpenProjectForView(m_driver, m_project)));
    VoxelProject* project = BaseProject::ToVoxelProject(m_core->GetProject());
    ASSERT_NE(project, nullptr);
    RenderSchemes::Render* render = project->GetRenderSchemes()->GetCurrentRender();
    ASSERT_NE(render, nullptr);
    const int id = project->GetRenderSchemes()->GetCurrentRenderID();
    ASSERT_LT(size_t(id), RenderSchemes::GetRenders().size());
    ASSERT_EQ(render->FindFloatParameter("Stride"), nullptr) << "the fixture adds its own";
    RenderSchemes::Render::FloatParameter stride;
    stride.name = "Stride";
    stride.min = 0.25f;
    stride.max = 4.0f;
    stride.value = 2.0f;
    render->GetFloatVect().push_back(stride);
    stride.value = 3.0f;
    RenderSchemes::GetRenders()[size_t(id)].GetFloatVect().push_back(stride);

    KeyFrameManager& keyFrames = *m_core->GetKeyFrameManager();
    for (bool highQuality : {false, true}) {
        SCOPED_TRACE(highQuality ? "high quality" : "normal quality");
        ConfigManager::SetBoolVariable("useHighDataQuality", highQuality);
        keyFrames.SetIsCapturing(true);
        EXPECT_FLOAT_EQ(render->FindFloatParameter("Stride")->value, highQuality ? 0.25f : 2.0f);
        keyFrames.SetIsCapturing(false);
        EXPECT_FLOAT_EQ(render->FindFloatParameter("Stride")->value, 2.0f);
        EXPECT_FLOAT_EQ(RenderSchemes::GetRenders()[size_t(id)].FindFloatParameter("Stride")->value, 3.0f);
    }
    RenderSchemes::GetRenders()[size_t(id)].GetFloatVect().pop_back();
}

TEST_F(CaptureAppTest, AKeyFrameVideoShowsTheAnimationAtItsFramesTimes) {
    ASSERT_TRUE(QvTest::Succeeded(QvApp::OpenProjectForView(m_driver, m_project)));
    VoxelProject* project = BaseProject::ToVoxelProject(m_core->GetProject());
    ASSERT_NE(project, nullptr);
    KeyFrameManager& keyFrames = *m_core->GetKeyFrameManager();
    const glm::mat4 start = project->GetTransformation()->GetLocalTransform();
    const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(1, 0, 0));
    std::shared_ptr<ITrack> track = keyFrames.GetKeyFrameTrack(1);
    m_core->GetMultiplayerClient()->UpdateProjectTransform(start);
    track->AddKeyFrame(0, 0, true);
    m_core->GetMultiplayerClient()->UpdateProjectTransform(start * turn);
    track->AddKeyFrame(2000, 0, true);
    ASSERT_EQ(keyFrames.GetEndTime(), 2000);
    keyFrames.SetTime(0, true);
    ASSERT_TRUE(QvTest::Succeeded(QvApp::StreamProject(m_driver)));

    // The references first: the animation's first and last time, each drawn as a video's
    // frame (capturing, at the video's size, field of view and place in the frame). A
    // finished snapshot ends the capturing state, so each starts it anew; each is taken
    // twice, as a video's frame follows frames of nearly the same time.
    const glm::ivec2 size(320, 240);
    std::vector<std::string> references;
    for (float seconds : {0.0f, 2.0f}) {
        Raster reference;
        for (int twice = 0; twice < 2; ++twice) {
            keyFrames.SetIsCapturing(true);
            m_core->GetCaptureManager()->SetReciever(std::make_shared<VideoFrameSnapshot>(size, seconds, reference));
            RunCapture(5);
        }
        ASSERT_TRUE(reference.Valid());
        references.push_back(Upright(reference));
    }
    EXPECT_FALSE(keyFrames.GetIsCapturing());
    keyFrames.SetTime(0, true);
    m_driver.Update();

    auto video = std::make_shared<KeyFrameCaptureReceiver>("inprocess", size, keyFrames.GetEndTime(),
                                                           MakeVideoCaptureServices(*m_core));
    ASSERT_TRUE(video->IsRecording());
    const std::filesystem::path path = video->GetOutputPath();
    m_core->GetCaptureManager()->SetReciever(video);
    keyFrames.SetShouldStartCapture(true);
    RunCapture(200);
    EXPECT_FALSE(keyFrames.GetIsCapturing());
    EXPECT_EQ(video->GetEncodedFrameCount(), 61);
    video.reset();
    const std::string frames = DecodeRgb(path);
    const size_t frameBytes = size_t(size.x) * size_t(size.y) * 3;
    ASSERT_EQ(frames.size(), frameBytes * 61);
    EXPECT_GT(Psnr(frames.substr(0, frameBytes), references[0]), 35.0) << "the first frame";
    EXPECT_GT(Psnr(frames.substr(frameBytes * 60, frameBytes), references[1]), 35.0) << "the last frame";
    EXPECT_LT(Psnr(frames.substr(0, frameBytes), frames.substr(frameBytes * 60, frameBytes)), 30.0)
        << "the animation moves the project between its first and last frame";
    (void)m_app->CloseOpenedProject();

    // The host program, from the key frames stored with the project.
    const std::string log = (m_dir / "capture.log").string();
    const std::string printed = Shell(std::string(QV_QVISTOR_APP) + " capture-keyframes '" + m_project +
                                    "' host/keyframes --size 320x240 2> '" + log + "'");
    const std::filesystem::path hostVideo = KZ::FileSystem::GetAbsolutePath("host/keyframes.mp4", KZ::Location::UserVideos);
    EXPECT_EQ(printed, hostVideo.lexically_normal().string() + "\n") << QvTest::ReadFileBytes(log);
    const std::string probe = Shell("ffprobe -v error -count_frames -show_entries "
                                  "stream=codec_name,pix_fmt,sample_rate,channels,nb_read_frames "
                                  "-of default=noprint_wrappers=1 '" + hostVideo.string() + "'");
    EXPECT_NE(probe.find("codec_name=h264\npix_fmt=yuv420p\nnb_read_frames=61"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=aac\nsample_rate=12000\nchannels=1"), std::string::npos) << probe;
    const std::string hostFrames = DecodeRgb(hostVideo);
    ASSERT_EQ(hostFrames.size(), frameBytes * 61);
}

// `qvistor view PROJECT` stores a 135 x 135 PNG as the project's library thumbnail once the
// project has streamed.
TEST_F(CaptureAppTest, ViewingAProjectStoresItsLibraryThumbnail) {
    // The project enters the library when this engine opens it; its entry has no picture.
    ASSERT_TRUE(QvTest::Succeeded(QvApp::OpenProjectForView(m_driver, m_project)));
    (void)m_app->CloseOpenedProject();
    {
        VolumeLibrary library;
        library.ReloadLibrary();
        VolumeLibrary::LibraryEntry entry = library.GetEntry("captured");
        ASSERT_FALSE(entry.path.empty());
        entry.thumbnail.clear();
        library.PutEntry(entry, "", true);
    }
    const std::string log = (m_dir / "view.log").string();
    ASSERT_EQ(std::system((std::string(QV_QVISTOR_APP) + " view '" + m_project + "' --frames 120 > '" + log +
                           "' 2>&1").c_str()),
              0)
        << QvTest::ReadFileBytes(log);
    VolumeLibrary library;
    library.ReloadLibrary();
    const std::string thumbnail = library.GetEntry("captured").thumbnail;
    ASSERT_FALSE(thumbnail.empty()) << QvTest::ReadFileBytes(log);
    const std::string png = Base64Decode(thumbnail);
    QvTest::WriteFileBytes(m_dir / "thumbnail.png", png);
    const std::string probe = Shell("ffprobe -v error -show_entries stream=codec_name,width,height "
                                  "-of default=noprint_wrappers=1 '" + (m_dir / "thumbnail.png").string() + "'");
    EXPECT_EQ(probe, "codec_name=png\nwidth=135\nheight=135\n");
}

}  // namespace
