// Serves arbitrary bytes as one request of the local IPC channel, with a session whose frame
// thread and workers run inline and whose project conversion is a stub: every request must
// end with its answer complete (no hang, no crash), and nothing is written.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzzsupport.h"
#include "ipc/ipccommand.h"
#include "ipc/ipcrequest.h"
#include "kzframework/kzstatus.h"

namespace {

std::shared_ptr<const Ipc::Services> MakeServices() {
    Ipc::Services services;
    services.postToFrameThread = [](std::function<void()> job) { job(); };
    services.runTask = [](std::function<void()> work) { work(); };
    services.project = [] { return nullptr; };
    services.openProjectFiles = [] { return std::vector<std::string>{"/nowhere/project/project.qvg"}; };
    services.closeProjects = [] { return KZ::Status::Ok(); };
    services.buildProject = [](const Ipc::CreateProjectRequest&, const Ipc::CreateProjectPlan& plan,
                               const Ipc::PostFunc& post, const Ipc::ReleaseFunc& release, std::string& type) {
        post("Creating project: 50% complete...");
        if (plan.m_hasVoxelSize) post("Voxel size set to (1, 1, 1).");
        type = "8-Bit";
        return release();
    };
    return std::make_shared<const Ipc::Services>(std::move(services));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    static const std::shared_ptr<const Ipc::Services> s_services = MakeServices();
    const std::shared_ptr<IPCCommand> command = Ipc::StartRequest(data, size, s_services);
    // Everything ran inline: the answer is complete now.
    size_t texts = 0;
    while (command->HasMessage()) {
        if (command->PopMessage().empty()) abort();  // an empty text would read as nothing
        ++texts;
    }
    if (!command->IsDone() || texts == 0) abort();
    return 0;
}
