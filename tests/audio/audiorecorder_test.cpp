// The microphone recorder against FFmpeg's own tools: blocks of any size reach the MP3 whole
// and in order, packets keep increasing time stamps, the bit rate MP3 allows at 12,000 Hz,
// file names per start second, and starts that fail leave nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "audio/audiorecorder.h"
#include "audiotestsupport.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

using AudioTest::Shell;

std::vector<int16_t> Decode(const std::filesystem::path& mp3) {
    const std::string raw = Shell("ffmpeg -v error -i '" + mp3.string() + "' -f s16le -ac 1 -ar 12000 - 2>/dev/null");
    std::vector<int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

// Signal-to-noise ratio in decibels of `decoded` against `reference` over their common part.
double Snr(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded, size_t from, size_t to) {
    double signal = 0.0, noise = 0.0;
    for (size_t i = from; i < to && i < reference.size() && i < decoded.size(); ++i) {
        signal += double(reference[i]) * reference[i];
        const double d = double(decoded[i]) - reference[i];
        noise += d * d;
    }
    return 10.0 * std::log10(signal / std::max(noise, 1.0));
}

class AudioRecorderTest : public ::testing::Test {
protected:
    QvTest::ScratchHome m_home;
};

}  // namespace

// MP3 at 12,000 Hz is MPEG-2.5, where the encoder takes at most 64 kb/s: asked for 192 kb/s
// the recorder says which rate it got, and the file carries it (see the probes below).
TEST_F(AudioRecorderTest, TakesTheNearestBitRateMp3AllowsAt12kHz) {
    AudioRecorder recorder;
    recorder.SetRecordingsFolder((m_home.Path() / "rate").string());
    ASSERT_TRUE(recorder.StartRecording());
    EXPECT_EQ(recorder.GetBitRate(), 64000);
}

// The frames of a block cover exactly its samples: whole encoder frames, then the rest, and
// no empty frame when the block is a multiple of the frame.
TEST(AudioRecorderFrames, CoverExactlyTheBlock) {
    struct Case {
        int bytes;
        std::vector<int> frames;
    };
    const Case cases[] = {
        {0, {}},           {1, {}},          {2, {1}},           {3, {1}},
        {1152, {576}},     {2304, {576, 576}}, {2708, {576, 576, 202}}, {4096, {576, 576, 576, 320}},
    };
    for (const Case& c : cases) EXPECT_EQ(AudioRecorder::FrameSamples(c.bytes, 576), c.frames) << c.bytes << " bytes";
}

// Ten seconds (120,000 samples) in blocks of every size the scene and others hand in: the MP3
// is 12 kHz mono, decodes to exactly those samples (the encoder's delay is trimmed by the
// file's own header) and matches the tone all the way, so no sample was lost or moved.
TEST_F(AudioRecorderTest, BlocksOfAnySizeLoseNoSample) {
    const std::vector<int16_t> tone = AudioTest::Sine(0, 120000, 440.0);
    for (const int blockBytes : {2, 1152, 2304, 2708, 4096}) {
        SCOPED_TRACE(std::to_string(blockBytes) + "-byte blocks");
        AudioRecorder recorder;
        recorder.SetRecordingsFolder((m_home.Path() / ("blocks" + std::to_string(blockBytes))).string());
        ASSERT_TRUE(recorder.StartRecording());
        EXPECT_EQ(recorder.GetRecordingState(), 1);
        const int perBlock = blockBytes / 2;
        for (int at = 0; at < 120000; at += perBlock)
            recorder.EncodeAudio(tone.data() + at, std::min(perBlock, 120000 - at) * 2);
        EXPECT_EQ(recorder.GetSamplesEncoded(), 120000);
        const std::filesystem::path file = recorder.GetCurrentFile();
        EXPECT_FALSE(std::filesystem::exists(file)) << "the file takes its name when it is complete";
        recorder.StopRecording();
        EXPECT_EQ(recorder.GetRecordingState(), 0);
        ASSERT_TRUE(std::filesystem::is_regular_file(file));

        const std::string probe = Shell("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bit_rate "
                                        "-of default=noprint_wrappers=1 '" + file.string() + "'");
        EXPECT_EQ(probe, "codec_name=mp3\nsample_rate=12000\nchannels=1\nbit_rate=64000\n");
        const std::vector<int16_t> decoded = Decode(file);
        EXPECT_EQ(decoded.size(), 120000u);
        // Lossy, but sample-aligned: a lost or doubled sample anywhere ruins the rest.
        EXPECT_GT(Snr(tone, decoded, 2000, 60000), 20.0);
        EXPECT_GT(Snr(tone, decoded, 60000, 118000), 20.0);
    }
}

// A recording stopped before any microphone block came is still a file players read.
TEST_F(AudioRecorderTest, ARecordingWithoutInputIsReadableSilence) {
    AudioRecorder recorder;
    recorder.SetRecordingsFolder((m_home.Path() / "silent").string());
    ASSERT_TRUE(recorder.StartRecording());
    const std::filesystem::path file = recorder.GetCurrentFile();
    recorder.StopRecording();
    EXPECT_EQ(Shell("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + file.string() + "'"), "mp3\n");
    const std::string raw = Shell("ffmpeg -v error -i '" + file.string() + "' -f s16le -ac 1 -ar 12000 - 2>/dev/null");
    EXPECT_GE(raw.size(), 1200u * 2u);
    EXPECT_EQ(raw.find_first_not_of('\0'), std::string::npos) << "silence";
}

// Every packet the encoder made is in the file, with time stamps that only grow.
TEST_F(AudioRecorderTest, NoPacketIsDroppedForItsTimeStamp) {
    AudioRecorder recorder;
    recorder.SetRecordingsFolder((m_home.Path() / "stamps").string());
    ASSERT_TRUE(recorder.StartRecording());
    const std::vector<int16_t> tone = AudioTest::Sine(0, 1354 * 90, 300.0);
    for (int block = 0; block < 90; ++block) recorder.EncodeAudio(tone.data() + 1354 * block, 2708);
    const std::filesystem::path file = recorder.GetCurrentFile();
    recorder.StopRecording();
    const std::string packets =
        Shell("ffprobe -v error -select_streams a -show_entries packet=pts -of csv=p=0 '" + file.string() + "'");
    std::vector<long long> stamps;
    std::istringstream lines(packets);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) stamps.push_back(std::stoll(line));
    // 121,860 samples and the encoder's delay in frames of 576.
    ASSERT_GE(stamps.size(), 121860u / 576u);
    for (size_t i = 1; i < stamps.size(); ++i) ASSERT_GT(stamps[i], stamps[i - 1]) << "packet " << i;
}

// Recordings of one run share a folder; a start in the same second as the last gets a name
// of its own; the list knows nothing before the first recording.
TEST_F(AudioRecorderTest, StartsInOneSecondKeepEveryFile) {
    AudioRecorder recorder;
    EXPECT_TRUE(recorder.GetRecordingNames().empty());
    const std::vector<int16_t> tone = AudioTest::Sine(0, 2708, 500.0);
    std::vector<std::filesystem::path> files;
    for (int take = 0; take < 3; ++take) {
        ASSERT_TRUE(recorder.StartRecording());
        recorder.EncodeAudio(tone.data(), 2708 * 2);
        files.push_back(recorder.GetCurrentFile());
        recorder.StopRecording();
    }
    // A date-named folder of the music folder, the same for all three.
    const std::filesystem::path folder(recorder.GetRecordingsFolder());
    const std::filesystem::path music = KZ::FileSystem::GetAbsolutePath(".", KZ::Location::UserMusic);
    EXPECT_EQ(folder.parent_path().lexically_normal(), music.lexically_normal().parent_path());
    EXPECT_EQ(folder.filename().string().size(), std::string("2026-12-15_17-46-09").size());
    std::vector<std::string> expected;
    for (const auto& file : files) {
        EXPECT_EQ(file.parent_path(), folder);
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
        expected.push_back(file.filename().string());
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(std::set<std::string>(expected.begin(), expected.end()).size(), 3u) << "no recording overwrote another";
    EXPECT_EQ(recorder.GetRecordingNames(), expected);
}

// A start that cannot make its file reports the step, leaves no file and the flag at 0; the
// recorder then encodes and finishes nothing, and the next start in a usable folder works.
TEST_F(AudioRecorderTest, AFailedStartLeavesNothing) {
    const std::filesystem::path blocker = m_home.Path() / "not-a-folder";
    QvTest::WriteFileBytes(blocker, "x");
    AudioRecorder recorder;
    recorder.SetRecordingsFolder((blocker / "recordings").string());
    {
        QvTest::ExpectAssertion report;
        EXPECT_FALSE(recorder.StartRecording());
        ASSERT_GE(report.Count(), 1);
        EXPECT_EQ(report.Reports().front(), "result == 0: Cannot open file");
    }
    EXPECT_EQ(recorder.GetRecordingState(), 0);
    const std::vector<int16_t> tone = AudioTest::Sine(0, 1354, 500.0);
    recorder.EncodeAudio(tone.data(), 2708);
    recorder.StopRecording();
    EXPECT_EQ(recorder.GetSamplesEncoded(), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_home.Path()))
        EXPECT_NE(entry.path().extension(), ".mp3") << entry.path();
    EXPECT_TRUE(std::filesystem::is_regular_file(blocker));

    recorder.SetRecordingsFolder((m_home.Path() / "usable").string());
    ASSERT_TRUE(recorder.StartRecording());
    recorder.EncodeAudio(tone.data(), 2708);
}

// A recorder that goes while recording finishes the file with what it has.
TEST_F(AudioRecorderTest, GoingWhileRecordingKeepsTheFile) {
    std::filesystem::path file;
    const std::vector<int16_t> tone = AudioTest::Sine(0, 12000, 700.0);
    {
        AudioRecorder recorder;
        recorder.SetRecordingsFolder((m_home.Path() / "kept").string());
        ASSERT_TRUE(recorder.StartRecording());
        for (int at = 0; at < 12000; at += 1354) recorder.EncodeAudio(tone.data() + at, std::min(1354, 12000 - at) * 2);
        file = recorder.GetCurrentFile();
    }
    EXPECT_EQ(Decode(file).size(), 12000u);
}
