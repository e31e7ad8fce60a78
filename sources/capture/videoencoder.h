#pragma once
// One MP4 file being written with FFmpeg: an H.264 video stream fed RGB24 pictures and an
// AAC stream fed 16-bit mono samples at 12,000 Hz, batched into whole encoder frames. The
// file is written under a temporary name; Finish drains both encoders, writes the trailer and
// renames it into place, and anything that fails leaves no file behind.
//
// The encoder lives in the module libqvistor-video.so beside the engine library, opened on the
// first video: FFmpeg pulls in X11, libxml2 and TLS stacks that no other program start needs.
#include <cstdint>
#include <filesystem>
#include <memory>

struct VideoEncoderSettings {
    int width = 0;
    int height = 0;
    int frameRate = 30;
    // Bits per second of the video; H.264 is governed by its quantiser ("qp" 18) besides.
    int64_t videoBitRate = 0;
};

class VideoEncoder {
public:
    static constexpr int k_sampleRate = 12000;

    // A new encoder from the video module; null (logged) when the module cannot be opened.
    static std::unique_ptr<VideoEncoder> Create();

    VideoEncoder() = default;
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;
    virtual ~VideoEncoder() = default;
    // False (logged, nothing left on disk) when any step of the set-up fails.
    virtual bool Open(const std::filesystem::path& target, const VideoEncoderSettings& settings) = 0;
    // `rows` points at the first byte of the top row; `stride` bytes from one row to the
    // next may be negative (rasters keep their rows bottom first). The picture's time is
    // `frameIndex` frames.
    virtual bool EncodePicture(const uint8_t* rows, int stride, int64_t frameIndex) = 0;
    // The last picture once more, at `frameIndex` frames: a picture held over time the video
    // has no picture of its own for. False before the first picture.
    virtual bool RepeatPicture(int64_t frameIndex) = 0;
    // Appends samples; whole encoder frames go out, the rest waits.
    virtual bool AddSamples(const int16_t* samples, int count) = 0;
    // Silence up to `position` samples from the start when the audio lags behind that.
    virtual bool PadSilenceTo(int64_t position) = 0;
    virtual int64_t GetAudioPosition() const = 0;
    virtual int GetPendingSamples() const = 0;
    // Drains, finishes and renames; false (and no file) when any of that fails.
    virtual bool Finish() = 0;
    virtual bool IsOpen() const = 0;
};

// The module's entry: a new encoder whose error lines go to `log`.
using VideoEncoderLog = void (*)(const char* line);
#define QV_VIDEO_ENCODER_ENTRY "QvCreateVideoEncoder"
extern "C" VideoEncoder* QvCreateVideoEncoder(VideoEncoderLog log);
