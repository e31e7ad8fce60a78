#pragma once
// The part the video commands share: a capture driven frame by frame until its receiver is
// done, then either the finished file under its name or, for anything short of a whole video,
// nothing at all.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CaptureManager;
class ExecutionDriver;
class KeyFrameCaptureReceiver;

namespace QvApp {

struct VideoRun {
    // Bounds on the drawn frames and the wall-clock time; past either the capture has failed.
    int64_t frameLimit = 0;
    std::chrono::minutes timeLimit{10};
    // Asked once the capture ended: why the video is not what was asked for, or empty.
    std::function<std::string()> fault;
    // Ends the line that counts encoded and skipped frames; no line when null.
    const char* skippedBecause = nullptr;
};

// Runs the installed `receiver` to its end. A whole video is finished under its name, which
// goes to stdout (0); otherwise the receiver drops its file, the reason goes to stderr (1).
int RunVideoCapture(ExecutionDriver& driver, CaptureManager& capture, std::shared_ptr<KeyFrameCaptureReceiver> receiver,
                    const VideoRun& run);

}  // namespace QvApp
