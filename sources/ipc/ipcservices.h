#pragma once
// What the IPC commands reach of the running session. The session (Core) fills it in; the
// commands never see more. Each member names the thread it may be called on.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ipc/createproject.h"
#include "kzframework/kzstatus.h"

class BaseProject;
class CardManager;
class VolumeLibrary;

namespace Ipc {

// The text a request that needs the frame thread sends while the engine is still drawing.
constexpr const char* k_frameWaitText =
    "Waiting for the engine's frame thread: this request is served between frames, and a frame is still being "
    "drawn.";

// The text an answer that has been silent for a while carries, so that a client's limit on
// silence (60 seconds unless given) ends a wait only on an engine that stopped answering.
constexpr const char* k_stillWorkingText = "Still working on the request; the engine answers when it is done.";

struct Services {
    // How long a command waits for the frame thread to take up its work, and for a project
    // it asked to open; each ends with a text saying so.
    std::chrono::milliseconds frameThreadWait{std::chrono::seconds(30)};
    std::chrono::milliseconds openWait{std::chrono::seconds(60)};
    // How long a request that needs the frame thread waits before its caller is told so.
    std::chrono::milliseconds frameNotice{std::chrono::seconds(1)};
    // How long an answer may stay silent (a long conversion step, an opening that takes its
    // time) before the listener sends k_stillWorkingText.
    std::chrono::milliseconds keepAlive{std::chrono::seconds(20)};

    // Any thread: runs `job` on the frame thread's next round of posted work.
    std::function<void(std::function<void()> job)> postToFrameThread;
    // Any thread: runs `work` on a task worker.
    std::function<void(std::function<void()> work)> runTask;

    // Frame thread only, each of them (the cards' RefreshProjectTreeView aside: any thread).
    std::function<BaseProject*()> project;
    VolumeLibrary* volumeLibrary = nullptr;
    CardManager* cards = nullptr;
    // The paths of the project containers the engine has open (the open and the attached one).
    std::function<std::vector<std::string>()> openProjectFiles;
    // Closes the open projects and goes back to the start-up menu: ok, or why a project's
    // files could not be finished.
    std::function<KZ::Status()> closeProjects;

    // A task worker: builds a planned project in place of its target, posting its texts;
    // ok when the project is in place, else the failure the caller is told. `releaseTarget`
    // runs right before an existing project folder is replaced and says whether it may be
    // (the engine lets go of it); `sourceDataType` receives the display name of the images'
    // sample type.
    std::function<KZ::Status(const CreateProjectRequest& request, const CreateProjectPlan& plan, const PostFunc& post,
                             const ReleaseFunc& releaseTarget, std::string& sourceDataType)>
        buildProject;
};

}  // namespace Ipc
