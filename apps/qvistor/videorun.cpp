/*
 * Drives the installed capture by calling the driver's update until the manager no longer holds
 * the receiver, then judges the result from the receiver's own state. Every failure before the
 * receiver is released goes through one lambda that discards the output. On success the counts are
 * read first, the receiver is released, and the file on disk decides the exit code.
 */
#include "apps/qvistor/videorun.h"

#include <cstdio>
#include <filesystem>

#include "apps/qvistor/commandfailure.h"
#include "capture/capturemanager.h"
#include "capture/keyframecapturereceiver.h"
#include "application/core/executiondriver.h"

namespace QvApp {

int RunVideoCapture(ExecutionDriver& driver, CaptureManager& capture, std::shared_ptr<KeyFrameCaptureReceiver> receiver,
                    const VideoRun& run) {
    const std::filesystem::path path = receiver->GetOutputPath();
    // Nothing is left of a video that is not whole: not under its name, not under the
    // temporary one.
    auto fail = [&](const std::string& why) {
        receiver->Discard();
        // After the loop the manager may already hold another receiver or none, so only this one
        // is uninstalled.
        if (capture.GetCaptureReceiver() == receiver) capture.SetReciever(nullptr);
        return CommandFailed(Refusal("%s; no video was written", why.c_str()));
    };
    const auto deadline = std::chrono::steady_clock::now() + run.timeLimit;
    for (int64_t ran = 0; capture.GetCaptureReceiver() == receiver; ++ran) {
        if (driver.IsGoingToExit()) return fail("the window closed before the video was finished");
        // The loop condition is tested first, so a capture that ends on the last allowed update
        // still passes: with frameLimit 100, ran 0 to 100 may update and 101 fails.
        if (ran > run.frameLimit || std::chrono::steady_clock::now() > deadline)
            return fail("the capture did not finish in time");
        driver.Update();
    }
    if (!receiver->IsRecording()) return fail("the video could not be encoded (see the errors above)");
    if (!receiver->IsDone()) return fail("the capture was cut short");
    if (const std::string why = run.fault ? run.fault() : std::string(); !why.empty()) return fail(why);
    if (receiver->GetEncodedFrameCount() == 0) return fail("the capture drew no picture");
    // Read now, because the pointer is null after the reset below.
    const int encoded = receiver->GetEncodedFrameCount();
    const int skipped = receiver->GetSkippedFrameCount();
    const int pictures = receiver->GetPictureCount();
    // Letting go of the last reference finishes the file and gives it its name.
    receiver.reset();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return CommandFailed("the video could not be finished (see the errors above); no video was written");
    }
    if (run.skippedBecause)
        CommandNote("%d frames encoded, %d skipped %s; %d pictures in the video", encoded, skipped, run.skippedBecause,
                    pictures);
    printf("%s\n", path.string().c_str());
    return 0;
}

}  // namespace QvApp
