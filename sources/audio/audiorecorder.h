#pragma once
// Writes the microphone to MP3 files. The voice-recorder tool starts and stops it; while it
// records, the spatial audio scene hands it every microphone block it captures. Each
// recording is one file named after its start second in a recordings folder, by default a
// date-named folder of the user's music folder, the same for every recording of the run.
// FFmpeg's MP3 encoder does the work, from the video module (capture/audiofileencoder.h).
// Frame thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AudioFileEncoder;

class AudioRecorder {
public:
    static constexpr int k_sampleRate = 12000;
    static constexpr int64_t k_bitRate = 192000;

    AudioRecorder();
    // A recording still open is finished, so the samples it has are kept.
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    // Opens the next file and sets the recording flag. False when the file could not be set
    // up: the failure was reported, no file is left and the flag stays 0.
    bool StartRecording();
    // Encodes a block of 16-bit mono samples at 12,000 Hz into the open file; nothing without
    // one. An odd last byte is no sample and is dropped.
    void EncodeAudio(const void* samples, int byteCount);
    // Finishes the file (trailer, rename into place) and clears the flag; nothing when no file
    // is open.
    void StopRecording();

    // 1 while recording, 0 otherwise.
    int GetRecordingState() const { return m_recording; }
    bool IsRecording() const { return m_recording == 1; }
    // The names of the files in the recordings folder, sorted; empty without a folder.
    std::vector<std::string> GetRecordingNames() const;
    const std::string& GetRecordingsFolder() const { return m_folder; }
    // Where the recordings go; empty: a date-named folder of the music folder at the next start.
    void SetRecordingsFolder(const std::string& folder) { m_folder = folder; }
    // The file of the recording open now or finished last.
    const std::filesystem::path& GetCurrentFile() const { return m_file; }
    int64_t GetSamplesEncoded() const { return m_samplesEncoded; }
    // The bit rate the encoder took: the nearest to 192,000 that the MP3 encoder allows at
    // 12,000 Hz (64,000).
    int64_t GetBitRate() const { return m_bitRate; }
    std::pair<bool, bool> GetAreMenusDirty() const { return m_menusDirty; }
    void SetAreMenusDirty(const std::pair<bool, bool>& dirty) { m_menusDirty = dirty; }

    // The sample counts of the frames a block of `byteCount` bytes is cut into for an
    // encoder frame of `frameSize` samples: whole frames, then the rest; together exactly
    // the block's samples.
    static std::vector<int> FrameSamples(int byteCount, int frameSize);

private:
    std::unique_ptr<AudioFileEncoder> m_encoder;
    int64_t m_samplesEncoded = 0;
    int32_t m_recording = 0;
    std::string m_folder;
    std::pair<bool, bool> m_menusDirty{false, false};
    std::filesystem::path m_file;
    int64_t m_bitRate = 0;
};
