#pragma once
// The video receiver: records the frames and the played audio the capture manager hands it
// into an MP4 file (H.264 video, AAC audio at 12,000 Hz mono) in the user's videos folder.
// Pictures and sound share one clock, the capture steps: a step without a picture holds the
// picture before it (the first picture also covers the steps before it), so that sound stays
// with its pictures. The file appears under its name only when a receiver that reached its
// end is released and the file was finished whole; until then it is written under a
// temporary name beside it, and a receiver released before its end, or discarded, leaves
// nothing. A receiver whose set-up failed records nothing and reports itself done at once.
// Frame thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "capture/capturereciever.h"

namespace StateSync {
class WorldState;
}
class VideoEncoder;

class KeyFrameCaptureReceiver : public CaptureReciever {
public:
    // What holds frames back: meshes of the open or attached project still waiting to be
    // uploaded, and the avatar of a recorded first user still loading.
    struct Services {
        std::function<bool()> meshesPending;
        std::function<const StateSync::WorldState*()> worldState;
        std::function<bool(int)> hasUserAvatar;
    };
    // `fileName` without extension, below the videos location (its folders are made there;
    // absolute names and names climbing out are refused). The end time is in milliseconds;
    // the largest int means "until SetEndTime".
    KeyFrameCaptureReceiver(const std::string& fileName, glm::ivec2 size, int endTimeMilliseconds,
                            Services services = {});
    ~KeyFrameCaptureReceiver() override;
    KeyFrameCaptureReceiver(const KeyFrameCaptureReceiver&) = delete;
    KeyFrameCaptureReceiver& operator=(const KeyFrameCaptureReceiver&) = delete;

    void Update(float) override {}
    // An RGB8 raster of the receiver's size, rows bottom first; an invalid raster is a
    // skipped frame that moves the clock on without a picture.
    void PushFrame(Raster frame) override;
    void PushAudioBuffer(const void* samples, int bytes) override;
    bool IsFrameNeeded() const override;
    bool IsDone() const override;
    bool IsOffscreen() const override { return true; }
    glm::ivec2 GetSize() const override { return m_size; }
    bool IsAlphaNeeded() const override { return false; }
    float GetNextFrameTime() const override;
    // Seconds, unscaled: 0 makes the receiver done at its next step.
    void SetEndTime(int seconds) override { m_endTime = float(seconds); }
    float GetFOV() const override { return 75.0f; }

    // Whether the set-up succeeded and nothing failed since.
    bool IsRecording() const;
    // Drops the video being written: nothing appears under its name, and the receiver is
    // done. For a capture its user found to be no whole video.
    void Discard();
    // Where the finished video goes.
    const std::filesystem::path& GetOutputPath() const { return m_outputPath; }
    int GetEncodedFrameCount() const { return m_encoded; }
    int GetSkippedFrameCount() const { return m_skipped; }
    // Pictures in the video stream: the encoded frames and the held ones.
    int GetPictureCount() const { return m_encoded + m_held; }
    // Bytes of audio waiting for a whole encoder frame.
    int GetPendingAudioBytes() const;

private:
    // The video's clock in audio samples.
    int64_t VideoPosition() const;
    // Capture steps so far, with or without a picture.
    int64_t Steps() const { return int64_t(m_encoded) + int64_t(m_skipped); }
    bool HasReachedEnd() const;

    Services m_services;
    glm::ivec2 m_size;
    std::filesystem::path m_outputPath;
    std::unique_ptr<VideoEncoder> m_encoder;
    int m_frameRate = 30;
    int m_encoded = 0;
    int m_skipped = 0;
    int m_held = 0;
    // The step of the last picture in the stream; -1 before the first.
    int64_t m_lastPictureStep = -1;
    float m_endTime = 0.0f;
};
