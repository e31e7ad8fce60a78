#pragma once
// One MP3 file being written with FFmpeg: 16-bit mono samples in, the MP3 encoder's frames out
// into an MP3 container. Samples are regrouped into whole encoder frames (the last frame of the
// file may be short), stamped with their sample position, so no two packets share a time stamp.
// The file is written under `temporary` and renamed to `target` by Finish; a failure leaves
// neither behind.
//
// Like the video encoder it lives in the module libqvistor-video.so, opened on first use.
#include <cstdint>
#include <filesystem>
#include <memory>

struct AudioFileSettings {
    int sampleRate = 12000;
    // Bits per second asked for; the encoder takes the nearest rate MP3 allows at the sample
    // rate (GetBitRate tells which).
    int64_t bitRate = 192000;
};

class AudioFileEncoder {
public:
    // A failed FFmpeg step: the condition that failed and the message for the user.
    using Report = void (*)(const char* condition, const char* message);

    // A new encoder from the video module; null (logged) when the module cannot be opened.
    static std::unique_ptr<AudioFileEncoder> Create();

    AudioFileEncoder() = default;
    AudioFileEncoder(const AudioFileEncoder&) = delete;
    AudioFileEncoder& operator=(const AudioFileEncoder&) = delete;
    virtual ~AudioFileEncoder() = default;

    // The container is the one FFmpeg guesses from `target`'s name. False (reported, nothing
    // left on disk) when any step fails.
    virtual bool Open(const std::filesystem::path& target, const std::filesystem::path& temporary,
                      const AudioFileSettings& settings) = 0;
    // Samples per encoder frame (576 for MP3 at 12,000 Hz); 0 before Open.
    virtual int GetFrameSize() const = 0;
    virtual int64_t GetBitRate() const = 0;
    // Appends `count` samples (at most one encoder frame's worth is sensible, any count works).
    // False when a frame could not be encoded or written; those samples are lost, the file
    // goes on.
    virtual bool AddSamples(const int16_t* samples, int count) = 0;
    virtual int64_t GetSamplesAdded() const = 0;
    virtual int64_t GetPacketsWritten() const = 0;
    // Drains the encoder, writes the trailer, closes and renames into place.
    virtual bool Finish() = 0;
    virtual bool IsOpen() const = 0;
};

#define QV_AUDIO_FILE_ENCODER_ENTRY "QvCreateAudioFileEncoder"
extern "C" AudioFileEncoder* QvCreateAudioFileEncoder(AudioFileEncoder::Report report);
