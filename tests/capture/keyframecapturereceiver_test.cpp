// The video receiver against FFmpeg's own tools: its clock and end, its audio batching, where
// its file goes, what ffprobe finds in the file, that every pushed sample reaches the stream,
// and that a failed set-up stays harmless and leaves nothing behind.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "capture/keyframecapturereceiver.h"
#include "configsettings/configmanager.h"
#include "voxels/raster.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

std::filesystem::path VideosFolder() { return KZ::FileSystem::GetAbsolutePath(".", KZ::Location::UserVideos); }

// A picture of the video's size: a gradient that moves with the frame number.
Raster Picture(glm::ivec2 size, int frame) {
    Raster raster = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(size, 1));
    for (int y = 0; y < size.y; ++y) {
        unsigned char* line = raster.GetScanLinePtr(y, 0);
        for (int x = 0; x < size.x; ++x) {
            line[x * 3] = uint8_t(x * 4 + frame);
            line[x * 3 + 1] = uint8_t(y * 4);
            line[x * 3 + 2] = 128;
        }
    }
    return raster;
}

class KeyFrameCaptureReceiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigManager::SetIntVariable("captureFrameRate", 30);
        ConfigManager::SetFloatVariable("captureBitRateMbps", 4.0f);
    }
    QvTest::ScratchHome m_home;
};

// Done after the step that passes end time x frame rate: 1000 ms at 30 frames a second ends
// after the 31st; the largest end time never ends by itself, SetEndTime(0) at once. Skipped
// frames move the clock like pictures.
TEST_F(KeyFrameCaptureReceiverTest, TheClockEndsAfterTheEndTime) {
    const glm::ivec2 size(32, 16);
    KeyFrameCaptureReceiver video("clock", size, 1000);
    ASSERT_TRUE(video.IsRecording());
    EXPECT_FLOAT_EQ(video.GetNextFrameTime(), 0.0f);
    for (int i = 0; i < 9; ++i) video.PushFrame(i % 3 ? Picture(size, i) : Raster());
    EXPECT_NEAR(video.GetNextFrameTime(), 0.3f, 1e-6f);
    EXPECT_EQ(video.GetSkippedFrameCount(), 3);
    EXPECT_EQ(video.GetEncodedFrameCount(), 6);
    for (int i = 9; i < 30; ++i) video.PushFrame(Picture(size, i));
    EXPECT_FALSE(video.IsDone()) << "after 30 steps";
    video.PushFrame(Picture(size, 30));
    EXPECT_TRUE(video.IsDone()) << "after 31 steps";

    KeyFrameCaptureReceiver open("open", size, INT_MAX);
    for (int i = 0; i < 100; ++i) open.PushFrame(Raster());
    EXPECT_FALSE(open.IsDone());
    open.SetEndTime(0);
    EXPECT_TRUE(open.IsDone());
    EXPECT_FLOAT_EQ(open.GetFOV(), 75.0f);
    EXPECT_FALSE(open.IsAlphaNeeded());
    EXPECT_TRUE(open.IsOffscreen());
}

// Audio is batched into whole encoder frames of 1,024 samples.
TEST_F(KeyFrameCaptureReceiverTest, AudioWaitsForWholeEncoderFrames) {
    KeyFrameCaptureReceiver video("audio", glm::ivec2(16, 16), 1000);
    ASSERT_TRUE(video.IsRecording());
    const std::vector<int16_t> block(1354, 1000);
    for (int expected : {660, 1320, 1980}) {
        video.PushAudioBuffer(block.data(), 2708);
        EXPECT_EQ(video.GetPendingAudioBytes(), expected);
    }
}

// The file: H.264 in 4:2:0 and AAC at 12 kHz mono, every picture a frame, every pushed
// sample decoded back, and the name taken only when the receiver is let go.
TEST_F(KeyFrameCaptureReceiverTest, TheFinishedFileHoldsEveryPictureAndSample) {
    const glm::ivec2 size(64, 48);
    auto video = std::make_unique<KeyFrameCaptureReceiver>("clips/first", size, 1000);
    ASSERT_TRUE(video->IsRecording());
    const std::filesystem::path path = video->GetOutputPath();
    EXPECT_EQ(path, (VideosFolder() / "clips" / "first.mp4").lexically_normal());
    // A tone of 30 blocks (3.4 s) pushed over the video's 31 frames.
    std::vector<int16_t> tone(1354);
    int pushed = 0;
    for (int i = 0; !video->IsDone(); ++i) {
        video->PushFrame(Picture(size, i));
        for (size_t k = 0; k < tone.size(); ++k, ++pushed)
            tone[k] = int16_t(8000.0 * std::sin(2.0 * M_PI * 440.0 * double(pushed) / 12000.0));
        video->PushAudioBuffer(tone.data(), int(tone.size() * 2));
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << "no video under its name before it is finished";
    video.reset();
    ASSERT_TRUE(std::filesystem::is_regular_file(path));
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
        EXPECT_EQ(entry.path().filename(), "first.mp4") << "no temporary file is left";

    const std::string probe = Shell("ffprobe -v error -count_frames -show_entries "
                                  "stream=codec_name,pix_fmt,sample_rate,channels,nb_read_frames,width,height "
                                  "-of default=noprint_wrappers=1 '" + path.string() + "'");
    EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
    EXPECT_NE(probe.find("pix_fmt=yuv420p"), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=64"), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_read_frames=31"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=12000"), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=1"), std::string::npos) << probe;

    // Decoded back (the encoder's priming cut by the file's edit list): at least every
    // pushed sample, and the tone's level where it was pushed.
    const std::string pcm = Shell("ffmpeg -v error -i '" + path.string() + "' -map 0:a -f s16le -ac 1 -ar 12000 -");
    const size_t decoded = pcm.size() / 2;
    EXPECT_GE(decoded, size_t(pushed));
    EXPECT_LT(decoded, size_t(pushed) + 2048);
    double energy = 0.0;
    const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
    for (int i = 1000; i < pushed - 1000; ++i) energy += double(samples[i]) * double(samples[i]);
    const double rms = std::sqrt(energy / double(pushed - 2000));
    EXPECT_NEAR(rms, 8000.0 / std::sqrt(2.0), 600.0);
}

// Audio that stops and starts again keeps its place on the video's clock: what is pushed
// after a silent second plays a second later than what came before.
TEST_F(KeyFrameCaptureReceiverTest, AudioKeepsItsPlaceAcrossSilentStretches) {
    const glm::ivec2 size(16, 16);
    auto video = std::make_unique<KeyFrameCaptureReceiver>("gap", size, 2000);
    const std::filesystem::path path = video->GetOutputPath();
    const std::vector<int16_t> loud(1354, 12000);
    for (int i = 0; !video->IsDone(); ++i) {
        video->PushFrame(Picture(size, i));
        // Voices in the first three frames and from 1.5 s on; silence between.
        if (i < 3 || i >= 45) video->PushAudioBuffer(loud.data(), 2708);
    }
    video.reset();
    const std::string pcm = Shell("ffmpeg -v error -i '" + path.string() + "' -map 0:a -f s16le -ac 1 -ar 12000 -");
    const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
    const size_t count = pcm.size() / 2;
    ASSERT_GT(count, size_t(12000 * 2));
    auto level = [&](double from, double to) {
        double sum = 0.0;
        const size_t a = size_t(from * 12000), b = size_t(to * 12000);
        for (size_t i = a; i < b && i < count; ++i) sum += std::abs(double(samples[i]));
        return sum / double(b - a);
    };
    EXPECT_GT(level(0.05, 0.3), 5000.0);
    EXPECT_LT(level(0.5, 1.4), 200.0) << "the silent stretch stays silent";
    EXPECT_GT(level(1.6, 1.9), 5000.0) << "the later voice plays at its own time";
}

// Names climbing out of the videos folder, odd sizes and absolute paths fail the set-up: the
// receiver records nothing, ends at once, takes pushes and goes without a file.
TEST_F(KeyFrameCaptureReceiverTest, AFailedSetUpIsHarmlessAndLeavesNoFile) {
    struct Case {
        const char* name;
        glm::ivec2 size;
    } const k_cases[] = {{"../outside", {16, 16}}, {"/tmp/absolute", {16, 16}}, {"odd", {15, 16}}, {"", {16, 16}}};
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.name);
        QvTest::LogRecorder log;
        auto video = std::make_unique<KeyFrameCaptureReceiver>(c.name, c.size, 1000);
        EXPECT_FALSE(video->IsRecording());
        EXPECT_TRUE(video->IsDone());
        video->PushFrame(Picture(glm::ivec2(16, 16), 0));
        const std::vector<int16_t> block(1354);
        video->PushAudioBuffer(block.data(), 2708);
        video.reset();
        EXPECT_TRUE(log.Contains("Video capture"));
    }
    EXPECT_FALSE(std::filesystem::exists(VideosFolder().parent_path() / "outside.mp4"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/absolute.mp4"));
    EXPECT_TRUE(QvTest::FolderContents(VideosFolder()).empty()) << "nothing was left in the videos folder";
}

// A video let go before its end, or discarded, leaves nothing: no file under its name, no
// temporary file, and a file the user already had under that name stays as it was.
TEST_F(KeyFrameCaptureReceiverTest, AVideoThatIsNotWholeLeavesNothing) {
    const glm::ivec2 size(16, 16);
    struct Case {
        const char* what;
        int endMilliseconds;
        int steps;
        bool discard;
    } const k_cases[] = {
        {"let go halfway", 1000, 15, false},
        {"let go with no end time", INT_MAX, 40, false},
        {"discarded at its end", 1000, 31, true},
        {"discarded before a frame", 1000, 0, true},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.what);
        // A folder of its own for each case.
        const std::string folder = "case" + std::to_string(&c - k_cases);
        auto video = std::make_unique<KeyFrameCaptureReceiver>(folder + "/clip", size, c.endMilliseconds);
        ASSERT_TRUE(video->IsRecording());
        const std::filesystem::path path = video->GetOutputPath();
        QvTest::WriteFileBytes(path, "earlier");
        for (int i = 0; i < c.steps; ++i) video->PushFrame(Picture(size, i));
        EXPECT_EQ(video->IsDone(), c.steps == 31);
        if (c.discard) {
            video->Discard();
            EXPECT_TRUE(video->IsDone()) << "a discarded video is done";
        }
        QvTest::LogRecorder log;
        video.reset();
        const std::map<std::string, std::string> left = QvTest::FolderContents(path.parent_path());
        ASSERT_EQ(left.size(), 1u) << left.rbegin()->first;
        EXPECT_EQ(left.begin()->first, "clip.mp4");
        EXPECT_EQ(QvTest::ReadFileBytes(path), "earlier");
        if (!c.discard) {
            EXPECT_TRUE(log.Contains("no video was written")) << log.Text();
        }
    }
}

// Pictures and sound keep one clock across skipped steps (steps whose scene was not in place):
// decoded at the frame rate, every step shows the last picture pushed up to it (the first
// picture stands in for the steps before it), and sound and pictures last as long as the
// steps did.
TEST_F(KeyFrameCaptureReceiverTest, PicturesAndSoundShareTheClockAcrossSkippedSteps) {
    const glm::ivec2 size(32, 32);
    // Ten steps skipped at the start, in the middle and at the end.
    auto skipped = [](int step) { return step < 10 || (step >= 25 && step < 35) || step >= 50; };
    auto grey = [](int step) { return 10 + 4 * step; };
    constexpr int k_steps = 60;
    // Done after the 60th step: 60 > 1.99 s x 30.
    auto video = std::make_unique<KeyFrameCaptureReceiver>("clock", size, 1990);
    const std::filesystem::path path = video->GetOutputPath();
    const std::vector<int16_t> tone(400, 3000);
    int pictures = 0;
    for (int step = 0; step < k_steps; ++step) {
        ASSERT_FALSE(video->IsDone()) << step;
        if (skipped(step)) {
            video->PushFrame(Raster());
        } else {
            Raster flat = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(size, 1));
            for (int y = 0; y < size.y; ++y) std::memset(flat.GetScanLinePtr(y, 0), grey(step), size_t(size.x) * 3);
            video->PushFrame(flat);
            ++pictures;
        }
        video->PushAudioBuffer(tone.data(), int(tone.size() * 2));
    }
    ASSERT_TRUE(video->IsDone());
    EXPECT_EQ(video->GetEncodedFrameCount(), pictures);
    EXPECT_EQ(video->GetSkippedFrameCount(), k_steps - pictures);
    video.reset();
    ASSERT_TRUE(std::filesystem::is_regular_file(path));

    const std::string durations = Shell("ffprobe -v error -show_entries stream=codec_type,duration "
                                        "-of csv=p=0 '" + path.string() + "'");
    double videoSeconds = 0.0, audioSeconds = 0.0;
    for (size_t at = 0; at < durations.size();) {
        const size_t end = durations.find('\n', at);
        const std::string line = durations.substr(at, end - at);
        if (line.rfind("video,", 0) == 0) videoSeconds = std::atof(line.c_str() + 6);
        if (line.rfind("audio,", 0) == 0) audioSeconds = std::atof(line.c_str() + 6);
        at = end == std::string::npos ? durations.size() : end + 1;
    }
    EXPECT_NEAR(videoSeconds, 2.0, 0.5 / 30.0) << durations;
    EXPECT_NEAR(audioSeconds, 2.0, 1024.0 / 12000.0) << durations;

    // One decoded picture per step of the clock.
    const std::string rgb = Shell("ffmpeg -v error -i '" + path.string() +
                                  "' -map 0:v -vf fps=30 -f rawvideo -pix_fmt rgb24 -");
    const size_t frameBytes = size_t(size.x) * size_t(size.y) * 3;
    ASSERT_EQ(rgb.size(), frameBytes * k_steps);
    int shown = grey(10);
    for (int step = 0; step < k_steps; ++step) {
        if (!skipped(step)) shown = grey(step);
        double sum = 0.0;
        for (size_t i = 0; i < frameBytes; ++i) sum += double(uint8_t(rgb[size_t(step) * frameBytes + i]));
        EXPECT_NEAR(sum / double(frameBytes), double(shown), 1.5) << "step " << step;
    }
}

// A frame of another size or type is skipped, never read past its rows.
TEST_F(KeyFrameCaptureReceiverTest, AFrameOfAnotherSizeOrTypeIsSkipped) {
    KeyFrameCaptureReceiver video("mismatch", glm::ivec2(32, 32), 1000);
    QvTest::LogRecorder log;
    video.PushFrame(Picture(glm::ivec2(16, 16), 0));
    video.PushFrame(Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(32, 32, 1)));
    EXPECT_EQ(video.GetSkippedFrameCount(), 2);
    EXPECT_EQ(video.GetEncodedFrameCount(), 0);
}

}  // namespace
