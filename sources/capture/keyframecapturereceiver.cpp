#include "capture/keyframecapturereceiver.h"

#include <climits>
#include <string>
#include <vector>

#include "capture/videoencoder.h"
#include "configsettings/configmanager.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "statesync/worldstate.h"

namespace {

constexpr float k_noEndTime = 2147483648.0f;
constexpr int k_audioBlockSamples = 1354;

// The video's place below the videos folder, its folders made there; empty for a name that
// is absolute or climbs out.
std::filesystem::path VideoPath(const std::string& fileName) {
    const std::filesystem::path name(fileName);
    if (name.empty() || name.is_absolute() || name.has_root_path() || !name.has_filename()) return {};
    for (const std::filesystem::path& part : name)
        if (part == "..") return {};
    const std::filesystem::path folder = KZ::FileSystem::GetAbsolutePath(".", KZ::Location::UserVideos);
    if (folder.empty()) return {};
    std::error_code error;
    const std::filesystem::path target = (folder / name).lexically_normal();
    std::filesystem::create_directories(target.parent_path(), error);
    if (error || !std::filesystem::is_directory(target.parent_path(), error)) return {};
    std::filesystem::path withExtension = target;
    withExtension += ".mp4";
    return withExtension;
}

}  // namespace

KeyFrameCaptureReceiver::KeyFrameCaptureReceiver(const std::string& fileName, glm::ivec2 size,
                                                 int endTimeMilliseconds, Services services)
    : m_services(std::move(services)), m_size(size), m_encoder(VideoEncoder::Create()) {
    m_endTime = endTimeMilliseconds == INT_MAX ? k_noEndTime : float(endTimeMilliseconds) * 0.001f;
    m_frameRate = ConfigManager::GetIntVariable("captureFrameRate");
    m_outputPath = VideoPath(fileName);
    if (m_outputPath.empty()) {
        Print(LogError, "Video capture: \"%s\" is not a name for a video in the videos folder", fileName.c_str());
        m_encoder.reset();
        return;
    }
    if (m_frameRate < 1 || m_frameRate > 240) {
        Print(LogError, "Video capture: a frame rate of %d frames per second is refused", m_frameRate);
        m_encoder.reset();
        return;
    }
    VideoEncoderSettings settings;
    settings.width = size.x;
    settings.height = size.y;
    settings.frameRate = m_frameRate;
    // The whole megabits only, as the setting has always been read.
    const float megabits = ConfigManager::GetFloatVariable("captureBitRateMbps");
    settings.videoBitRate = megabits > 0.0f && megabits < 1000.0f ? int64_t(int(megabits)) * 1000000 : 0;
    if (!m_encoder || !m_encoder->Open(m_outputPath, settings)) m_encoder.reset();
}

KeyFrameCaptureReceiver::~KeyFrameCaptureReceiver() {
    if (!IsRecording()) return;
    if (!HasReachedEnd()) {
        // Let go before its end (the capture was stopped or replaced): a partial video is no
        // video of what was asked for. The encoder drops its temporary file.
        Print(LogError, "Video capture: %s was let go before its end; no video was written",
              m_outputPath.string().c_str());
        Discard();
        return;
    }
    // The last picture lasts until the end of the clock, and the sound track as long as the
    // pictures, silent where nothing played.
    if (m_lastPictureStep >= 0 && m_lastPictureStep < Steps() - 1 && m_encoder->RepeatPicture(Steps() - 1)) ++m_held;
    if (m_encoder->IsOpen()) m_encoder->PadSilenceTo(VideoPosition());
    m_encoder->Finish();
}

int64_t KeyFrameCaptureReceiver::VideoPosition() const { return Steps() * VideoEncoder::k_sampleRate / m_frameRate; }

bool KeyFrameCaptureReceiver::IsRecording() const { return m_encoder && m_encoder->IsOpen(); }

void KeyFrameCaptureReceiver::Discard() {
    // Without Finish the encoder removes its temporary file when it goes.
    m_encoder.reset();
}

int KeyFrameCaptureReceiver::GetPendingAudioBytes() const {
    return m_encoder ? m_encoder->GetPendingSamples() * 2 : 0;
}

void KeyFrameCaptureReceiver::PushFrame(Raster frame) {
    if (!IsRecording() || !frame.Valid()) {
        ++m_skipped;
        return;
    }
    if (frame.GetDataType() != Raster::RGB8 || frame.GetSize() != glm::ivec3(m_size, 1)) {
        Print(LogError, "Video capture: a frame of another type or size than the video's is skipped");
        ++m_skipped;
        return;
    }
    // Rows come bottom first: the converter reads from the last row up, so the video stands.
    // The picture's time is its step on the clock, which the sound follows too; the first
    // picture also stands at the start for the steps skipped before it.
    const int stride = int(frame.GetScanLineSizeAligned());
    const int64_t step = Steps();
    const bool opening = m_lastPictureStep < 0 && step > 0;
    if (m_encoder->EncodePicture(frame.GetScanLinePtr(m_size.y - 1, 0), -stride, opening ? 0 : step)) {
        m_lastPictureStep = step;
        if (opening && m_encoder->RepeatPicture(step)) ++m_held;
    }
    ++m_encoded;
}

void KeyFrameCaptureReceiver::PushAudioBuffer(const void* samples, int bytes) {
    if (!IsRecording() || !samples || bytes < 2) return;
    // Audio keeps its place on the video's clock: a silent stretch longer than a block
    // becomes silence in the stream, so what follows plays with its pictures.
    const int64_t videoPosition = VideoPosition();
    if (videoPosition - m_encoder->GetAudioPosition() > k_audioBlockSamples) m_encoder->PadSilenceTo(videoPosition);
    m_encoder->AddSamples(static_cast<const int16_t*>(samples), bytes / 2);
}

bool KeyFrameCaptureReceiver::IsFrameNeeded() const {
    if (m_services.meshesPending && m_services.meshesPending()) return false;
    const StateSync::WorldState* state = m_services.worldState ? m_services.worldState() : nullptr;
    if (!state) return true;
    std::vector<std::string> users;
    if (!state->GetSections().Read(26, users) || users.empty() || users.front().empty()) return true;
    return m_services.hasUserAvatar && m_services.hasUserAvatar(0);
}

bool KeyFrameCaptureReceiver::IsDone() const { return !IsRecording() || HasReachedEnd(); }

bool KeyFrameCaptureReceiver::HasReachedEnd() const {
    if (m_endTime == k_noEndTime) return false;
    return double(Steps()) > double(m_endTime) * double(m_frameRate);
}

float KeyFrameCaptureReceiver::GetNextFrameTime() const { return float(m_encoded + m_skipped) / float(m_frameRate); }
