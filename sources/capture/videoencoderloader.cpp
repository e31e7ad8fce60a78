// The engine's side of the video module libqvistor-video.so: opened beside the engine library
// on the first video, so that programs that never record one never load FFmpeg.
#include <string>

#include "capture/videoencoder.h"
#include "kzframework/kzassert.h"
#include "platform/knownfolders.h"
#include "platform/lazylibrary.h"

namespace {

Platform::LazyLibrary& Module() {
    static Platform::LazyLibrary s_module((Platform::GetModuleFolder() / QV_VIDEO_MODULE).string());
    return s_module;
}

void LogLine(const char* line) { Print(LogError, "%s", line); }

}  // namespace

std::unique_ptr<VideoEncoder> VideoEncoder::Create() {
    static const auto s_entry = [] {
        std::string why;
        void* entry = Module().Symbol(QV_VIDEO_ENCODER_ENTRY, &why);
        if (!entry) Print(LogError, "Video capture is not available: %s", why.c_str());
        return reinterpret_cast<decltype(&QvCreateVideoEncoder)>(entry);
    }();
    return std::unique_ptr<VideoEncoder>(s_entry ? s_entry(&LogLine) : nullptr);
}
