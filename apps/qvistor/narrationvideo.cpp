// `qvistor narration-video NAME [--resolution N]`: the narration's first recorded project
// opened from the volume library, the narration played and captured as the host does it:
// `Play`, then `RecordVideo`, whose receiver the capture manager feeds one video frame per
// drawn frame while it steps the replay to the video's clock; the end of the narration ends
// the video.
#include "apps/qvistor/narrationvideo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/commands.h"
#include "apps/qvistor/pictureguards.h"
#include "apps/qvistor/scopedsetting.h"
#include "apps/qvistor/videorun.h"
#include "apps/qvistor/viewproject.h"
#include "capture/capturemanager.h"
#include "capture/keyframecapturereceiver.h"
#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "datalibraries/volumelibrary.h"
#include "application/core/executiondriver.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzresult.h"
#include "narration/narrationplayer.h"
#include "application/frame/qvapplication.h"

namespace QvApp {
namespace {

constexpr const char* k_usage = "usage: qvistor narration-video NAME [--resolution N]\n";

}  // namespace

int NarrationVideo(int argc, char** argv) {
    if (argc < 2) {
        fputs(k_usage, stderr);
        return 2;
    }
    const std::string name = argv[1];
    int resolution = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--resolution" && i + 1 < argc) {
            try {
                size_t used = 0;
                const std::string text = argv[++i];
                resolution = std::stoi(text, &used);
                if (used != text.size()) resolution = 0;
            } catch (...) {
                resolution = 0;
            }
            // Both sides of the picture even: the encoder's chroma halves them.
            if (resolution < 2 || resolution % 2 != 0 || (resolution * 16 / 9) % 2 != 0 ||
                resolution > k_maxPictureSide * 9 / 16)
                return CommandFailed("--resolution must be an even height whose 16:9 width is even too", 2);
        } else {
            fputs(k_usage, stderr);
            return 2;
        }
    }

    LoggingFunc = ErrorsToStderr;
    ExecutionDriver driver;
    driver.GetApp()->SetIPCAddress("");
    if (const int started = driver.Initialize(true); started != 0) return CommandFailed(EngineStartFailure(started));
    // For this run only; the user's setting stays.
    std::unique_ptr<ScopedInt> size;
    if (resolution > 0) size = std::make_unique<ScopedInt>("videoCaptureResolution", resolution);
    driver.BringForeground();
    driver.Update();
    qvApplication& app = *driver.GetApp();
    Core& core = *app.GetCorePointer();
    NarrationPlayer* player = core.GetNarrationPlayer();
    CaptureManager* capture = core.GetCaptureManager();
    VolumeLibrary* volumes = core.GetVolumeLibrary();
    if (!player || !capture || !volumes) return CommandFailed("the engine has no narration player");

    // The name reaches the library's index only: nothing outside it is read.
    const NarrationFile narration = player->ReadNarrationFile(name);
    if (!narration.narration.recording.Valid()) return CommandFailed(name + " is not in the narration library");
    if (narration.narration.recording.GetSize() == 0)
        return CommandFailed(name + " holds an empty recording: nothing to show; no video was written");
    // A video changes nothing of the project's files.
    app.SetOpenProjectsReadOnly(true);
    if (!narration.projectNames.empty()) {
        const std::string& project = narration.projectNames.front();
        const VolumeLibrary::LibraryEntry entry = volumes->GetEntry(project);
        if (entry.path.empty()) return CommandFailed("the narration's project " + project + " is not in the volume library");
        if (const KZ::Status opened = OpenProjectForView(driver, entry.path); !opened.IsOk())
            return CommandFailed(opened);
        if (const KZ::Status streamed = StreamProject(driver); !streamed.IsOk())
            return CommandFailed(Refusal("%s; no video was written", KZ::UserMessage(streamed).c_str()));
        if (narration.projectNames.size() > 1)
            CommandNote("only the narration's first project is shown in the video");
    }

    if (!player->Play(name)) return CommandFailed("the narration could not be played (see the errors above)");
    const std::string base = player->RecordVideo();
    auto receiver = std::dynamic_pointer_cast<KeyFrameCaptureReceiver>(capture->GetCaptureReceiver());
    if (base.empty() || !receiver || !receiver->IsRecording()) {
        player->StopPlaying();
        return CommandFailed("the video could not be started (see the errors above)");
    }
    // Bounded: every frame of the narration, the start and finishing frames and a margin for
    // frames held back while the replay puts the narrator in place.
    const int frameRate = std::max(1, ConfigManager::GetIntVariable("captureFrameRate"));
    const int64_t frames = int64_t(std::max(0, narration.narration.narrationDurationSeconds) + 2) * frameRate;
    VideoRun run;
    run.frameLimit = frames * 4 + 600;
    run.timeLimit = std::chrono::minutes(10);
    const int failedBefore = player->GetFailedReplayCount();
    run.fault = [player, failedBefore, &name]() -> std::string {
        if (player->GetFailedReplayCount() != failedBefore)
            return "the replay of " + name + " stopped on damaged data (see the errors above)";
        return {};
    };
    run.skippedBecause = "until the narrator's view was placed";
    return RunVideoCapture(driver, *capture, std::move(receiver), run);
}

}  // namespace QvApp
