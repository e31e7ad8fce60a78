// `qvistor capture-keyframes PROJECT NAME [--size WxH]`: the project opened in the engine's
// window (under Xvfb it shows nowhere) and its stored key-frame animation captured through
// the capture manager into an H.264/AAC video, as the key-frame tool captures it: the video
// receiver installed with the key-frame manager asked to start, one video frame per drawn
// frame at the video's own clock, the file finished when the receiver is let go.
#include "apps/qvistor/capturekeyframes.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/commands.h"
#include "apps/qvistor/pictureguards.h"
#include "apps/qvistor/videorun.h"
#include "apps/qvistor/viewproject.h"
#include "capture/capturemanager.h"
#include "capture/keyframecapturereceiver.h"
#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "application/services/media/corecaptureservices.h"
#include "application/core/executiondriver.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzresult.h"
#include "application/frame/qvapplication.h"

namespace QvApp {
namespace {

constexpr const char* k_captureUsage = "usage: qvistor capture-keyframes PROJECT NAME [--size WxH]\n";
constexpr int k_defaultWidth = 1280;
constexpr int k_defaultHeight = 720;

bool ParseEvenSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    try {
        size_t used = 0;
        width = std::stoi(text.substr(0, x), &used);
        if (used != x) return false;
        const std::string rest = text.substr(x + 1);
        height = std::stoi(rest, &used);
        if (used != rest.size()) return false;
    } catch (...) {
        return false;
    }
    return width >= 2 && height >= 2 && width % 2 == 0 && height % 2 == 0 && width <= k_maxPictureSide &&
           height <= k_maxPictureSide;
}

// A video name: relative, inside the videos folder, no folder of its own.
bool IsVideoName(const std::string& name) {
    const std::filesystem::path path(name);
    if (name.empty() || path.is_absolute() || path.has_root_path() || !path.has_filename()) return false;
    for (const std::filesystem::path& part : path)
        if (part == ".." || part == ".") return false;
    return true;
}

}  // namespace

int CaptureKeyFrames(int argc, char** argv) {
    if (argc < 3) {
        fputs(k_captureUsage, stderr);
        return 2;
    }
    const std::string project = argv[1];
    const std::string name = argv[2];
    int width = k_defaultWidth, height = k_defaultHeight;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--size" && i + 1 < argc) {
            if (!ParseEvenSize(argv[++i], width, height))
                return CommandFailed("--size must be WIDTHxHEIGHT, both even, from 2 to " + std::to_string(k_maxPictureSide), 2);
        } else {
            fputs(k_captureUsage, stderr);
            return 2;
        }
    }
    if (!IsVideoName(name)) return CommandFailed("\"" + name + "\" is not a video name inside the videos folder", 2);
    if (const KZ::Result<int> opens = CheckProjectOpens(project); !opens) return CommandFailed(opens.GetStatus());

    LoggingFunc = ErrorsToStderr;
    ExecutionDriver driver;
    // One video and gone: no other program drives this engine.
    driver.GetApp()->SetIPCAddress("");
    if (const int started = driver.Initialize(true); started != 0) return CommandFailed(EngineStartFailure(started));
    if (const KZ::Status fits = FitsTheGLLimits(width, height); !fits.IsOk()) return CommandFailed(fits);
    driver.BringForeground();
    driver.Update();
    qvApplication& app = *driver.GetApp();
    Core& core = *app.GetCorePointer();
    // A video changes nothing of the project's files.
    app.SetOpenProjectsReadOnly(true);
    if (const KZ::Status opened = OpenProjectForView(driver, project); !opened.IsOk()) return CommandFailed(opened);
    KeyFrameManager* keyFrames = core.GetKeyFrameManager();
    CaptureManager* capture = core.GetCaptureManager();
    const std::shared_ptr<ITrack> track = keyFrames ? keyFrames->GetKeyFrameTrack(1) : nullptr;
    if (!capture || !track || track->GetKeyFrameTimes().empty())
        return CommandFailed(project + " keeps no key-frame animation to capture");
    // The first key frame in place and streamed before the first picture.
    keyFrames->SetTime(0, true);
    if (const KZ::Status streamed = StreamProject(driver); !streamed.IsOk())
        return CommandFailed(Refusal("%s; no video was written", KZ::UserMessage(streamed).c_str()));

    const int endTime = keyFrames->GetEndTime();
    auto receiver = std::make_shared<KeyFrameCaptureReceiver>(name, glm::ivec2(width, height), endTime,
                                                              MakeVideoCaptureServices(core));
    if (!receiver->IsRecording()) return CommandFailed("the video could not be started (see the errors above)");
    capture->SetReciever(receiver);
    keyFrames->SetShouldStartCapture(true);
    // Bounded: every frame the receiver needs, a start frame, the finishing frame and a
    // margin for frames held back while meshes upload.
    const int frameRate = std::max(1, ConfigManager::GetIntVariable("captureFrameRate"));
    VideoRun run;
    run.frameLimit = (int64_t(endTime) * frameRate / 1000 + 1) * 4 + 600;
    run.timeLimit = std::chrono::minutes(10);
    return RunVideoCapture(driver, *capture, std::move(receiver), run);
}

}  // namespace QvApp
