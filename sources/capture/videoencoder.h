#pragma once
// One MP4 file being written with FFmpeg: an H.264 video stream fed RGB24 pictures and an
// AAC stream fed 16-bit mono samples at 12,000 Hz, batched into whole encoder frames. The
// file is written under a temporary name; Finish drains both encoders, writes the trailer and
// renames it into place, and anything that fails leaves no file behind.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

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

    VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;
    // False (logged, nothing left on disk) when any step of the set-up fails.
    bool Open(const std::filesystem::path& target, const VideoEncoderSettings& settings);
    ~VideoEncoder();

    // `rows` points at the first byte of the top row; `stride` bytes from one row to the
    // next may be negative (rasters keep their rows bottom first). The picture's time is
    // `frameIndex` frames.
    bool EncodePicture(const uint8_t* rows, int stride, int64_t frameIndex);
    // Appends samples; whole encoder frames go out, the rest waits.
    bool AddSamples(const int16_t* samples, int count);
    // Silence up to `position` samples from the start when the audio lags behind that.
    bool PadSilenceTo(int64_t position);
    int64_t GetAudioPosition() const { return m_samplesWritten + int64_t(m_pendingCount); }
    int GetPendingSamples() const { return m_pendingCount; }
    // Drains, finishes and renames; false (and no file) when any of that fails.
    bool Finish();
    bool IsOpen() const { return m_state != nullptr && !m_failed; }

private:
    struct State;
    bool EncodeAudioFrame(int samples);
    bool Drain(bool video);
    void Discard();

    std::unique_ptr<State> m_state;
    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    int64_t m_samplesWritten = 0;
    int m_pendingCount = 0;
    bool m_failed = false;
};
