#include "audio/audiorecorder.h"

#include <algorithm>
#include <system_error>

#include "capture/audiofileencoder.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

namespace {

constexpr const char* k_partSuffix = ".part";

bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace

AudioRecorder::AudioRecorder() = default;

AudioRecorder::~AudioRecorder() {
    if (m_encoder) StopRecording();
}

std::vector<int> AudioRecorder::FrameSamples(int byteCount, int frameSize) {
    std::vector<int> frames;
    if (byteCount < 2 || frameSize < 1) return frames;
    const int samples = byteCount / 2;
    for (int done = 0; done < samples; done += frameSize) frames.push_back(std::min(frameSize, samples - done));
    return frames;
}

bool AudioRecorder::StartRecording() {
    if (m_encoder) StopRecording();
    if (m_folder.empty())
        m_folder = KZ::FileSystem::GetAbsolutePath(KZ::FileSystem::GenDateTimeSecStr(), KZ::Location::UserMusic)
                       .string();
    // The music folder and the recordings folder, with any folder above them that is missing
    // (a new user's home has no music folder yet). A failure shows when the file is opened.
    const std::filesystem::path folder(m_folder);
    std::error_code error;
    if (!Exists(folder)) std::filesystem::create_directories(folder, error);

    // A second start within the same second gets a name of its own instead of the first's.
    const std::string stamp = KZ::FileSystem::GenDateTimeSecStr();
    std::filesystem::path file = folder / (stamp + ".mp3");
    for (int n = 2; Exists(file) || Exists(std::filesystem::path(file.string() + k_partSuffix)); ++n)
        file = folder / (stamp + "_" + std::to_string(n) + ".mp3");

    m_encoder = AudioFileEncoder::Create();
    AudioFileSettings settings;
    settings.sampleRate = k_sampleRate;
    settings.bitRate = k_bitRate;
    if (!m_encoder || !m_encoder->Open(file, file.string() + k_partSuffix, settings)) {
        m_encoder.reset();
        m_recording = 0;
        Print(LogError, "The microphone recording %s could not be started", file.string().c_str());
        return false;
    }
    m_bitRate = m_encoder->GetBitRate();
    if (m_bitRate != k_bitRate)
        Print(LogInfo, "MP3 at %d Hz allows no %lld b/s: recording at %lld b/s", k_sampleRate,
              static_cast<long long>(k_bitRate), static_cast<long long>(m_bitRate));
    m_file = file;
    m_samplesEncoded = 0;
    m_recording = 1;
    return true;
}

void AudioRecorder::EncodeAudio(const void* samples, int byteCount) {
    if (!m_encoder || !samples || byteCount < 2) return;
    const auto* at = static_cast<const int16_t*>(samples);
    for (const int count : FrameSamples(byteCount, m_encoder->GetFrameSize())) {
        // A frame that fails is lost (reported); the recording goes on.
        m_encoder->AddSamples(at, count);
        at += count;
        m_samplesEncoded += count;
    }
}

void AudioRecorder::StopRecording() {
    if (m_encoder && m_samplesEncoded == 0) {
        // Without microphone input (no capture device, or none yet) the file would hold no
        // frame at all, which players refuse: a tenth of a second of silence instead.
        const std::vector<int16_t> silence(k_sampleRate / 10, 0);
        EncodeAudio(silence.data(), int(silence.size() * sizeof(int16_t)));
    }
    if (m_encoder) {
        if (!m_encoder->Finish()) Print(LogError, "The microphone recording %s was lost", m_file.string().c_str());
        m_encoder.reset();
    }
    m_recording = 0;
}

std::vector<std::string> AudioRecorder::GetRecordingNames() const {
    std::vector<std::string> names;
    if (m_folder.empty()) return names;
    KZ::FileSystem::GetFileList(m_folder + "/*", names);
    // The file being written is no recording yet.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) {
                                   return name.size() >= 5 && name.compare(name.size() - 5, 5, k_partSuffix) == 0;
                               }),
                names.end());
    std::sort(names.begin(), names.end());
    return names;
}
