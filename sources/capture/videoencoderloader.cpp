// The engine's side of the video module libqvistor-video.so: opened beside the engine library
// on the first video or microphone recording, so that programs that never record one never
// load FFmpeg.
#include <atomic>
#include <string>

#include "capture/audiofileencoder.h"
#include "capture/videoencoder.h"
#include "kzframework/kzassert.h"
#include "platform/lazylibrary.h"

namespace {

Platform::ModuleEntry s_videoEncoder(QV_VIDEO_MODULE, QV_VIDEO_ENCODER_ENTRY);
Platform::ModuleEntry s_audioFileEncoder(QV_VIDEO_MODULE, QV_AUDIO_FILE_ENCODER_ENTRY);

void LogLine(const char* line) { Print(LogError, "%s", line); }

// A failed step of an MP3 file goes to the assertion reporter, as the recorder's failures do.
void ReportAudioFailure(const char* condition, const char* message) {
    static std::atomic<bool> s_silenced{false};
    if (!s_silenced.load(std::memory_order_relaxed))
        KZ::Detail::AssertFailed(__FILE__, __LINE__, condition, s_silenced, "%s", message);
}

}  // namespace

std::unique_ptr<VideoEncoder> VideoEncoder::Create() {
    static const auto s_entry = [] {
        std::string why;
        const auto entry = s_videoEncoder.As<decltype(&QvCreateVideoEncoder)>(&why);
        if (!entry) Print(LogError, "Video capture is not available: %s", why.c_str());
        return entry;
    }();
    return std::unique_ptr<VideoEncoder>(s_entry ? s_entry(&LogLine) : nullptr);
}

std::unique_ptr<AudioFileEncoder> AudioFileEncoder::Create() {
    static const auto s_entry = [] {
        std::string why;
        const auto entry = s_audioFileEncoder.As<decltype(&QvCreateAudioFileEncoder)>(&why);
        if (!entry) Print(LogError, "Audio recording is not available: %s", why.c_str());
        return entry;
    }();
    return std::unique_ptr<AudioFileEncoder>(s_entry ? s_entry(&ReportAudioFailure) : nullptr);
}
