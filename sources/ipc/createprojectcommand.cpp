#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "cards/cardmanager.h"
#include "datalibraries/volumelibrary.h"
#include "ipc/createproject.h"
#include "ipc/ipccommands.h"
#include "ipc/ipcrequest.h"
#include "kzframework/kzresult.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t k_fieldCount = 5;

// The answer of one frame-thread job, waited for by a worker: bounded, and over at once
// when the command ends meanwhile (the engine going away).
struct FrameAnswer {
    std::mutex mutex;
    std::condition_variable changed;
    bool answered = false;
    KZ::Status value;

    void Give(KZ::Status result) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            answered = true;
            value = std::move(result);
        }
        changed.notify_all();
    }
    KZ::Status Wait(const IPCCommand& command, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::unique_lock<std::mutex> lock(mutex);
        while (!answered && !command.IsFinished() && std::chrono::steady_clock::now() < deadline)
            changed.wait_for(lock, std::chrono::milliseconds(100));
        if (answered) return value;
        return KZ::Status::IOError("the engine did not close it within " + Ipc::SecondsText(limit));
    }
};

// Lets the engine go of the project at `target` before it is replaced: on the frame thread,
// the open projects close (back to the start-up menu) when one of them lives there. Ok, or
// why the engine did not let go of it: then it is not replaced.
KZ::Status ReleaseTarget(const std::shared_ptr<IPCCommand>& command, const fs::path& target) {
    auto answer = std::make_shared<FrameAnswer>();
    command->AwaitFrame();
    command->GetServices().postToFrameThread([command, answer, target] {
        if (!command->EnterFrame()) return answer->Give(KZ::Status::IOError("the command ended first"));
        const Ipc::Services& services = command->GetServices();
        const fs::path folder = Ipc::NormalPath(target);
        bool open = false;
        if (services.openProjectFiles)
            for (const fs::path file : services.openProjectFiles())
                open = open || Ipc::NormalPath(file.extension() == ".qvg" ? file.parent_path() : file) == folder;
        answer->Give(open && services.closeProjects ? services.closeProjects() : KZ::Status::Ok());
    });
    return answer->Wait(*command, command->GetServices().frameThreadWait);
}

}  // namespace

void CreateProjectCommand::Run(const uint8_t* payload, size_t size) {
    const std::vector<std::string> fields = Ipc::SplitFields(Ipc::PayloadText(payload, size), '\t');
    if (fields.size() != k_fieldCount) {
        Finish("A create request has " + std::to_string(k_fieldCount) +
               " tab-separated fields (reference file, directory, name, bits, voxel size; the last two may be "
               "empty); " + std::to_string(fields.size()) + " were sent, so nothing was done.");
        return;
    }
    const Ipc::CreateProjectRequest request = Ipc::CreateProjectRequest::FromFields(fields);
    auto self = shared_from_this();
    const Ipc::PostFunc post = [self](const std::string& text) { self->PostMessage(text); };
    Ipc::CreateProjectPlan plan;
    if (const KZ::Status planned = Ipc::PlanCreateProject(request, plan, post); !planned.IsOk()) {
        Finish(KZ::UserMessage(planned));
        return;
    }
    GetServices().runTask([self, request, plan] {
        const Ipc::Services& services = self->GetServices();
        // The voxel size is written before the project takes its place, but the caller hears
        // of it after the library entry, as the command has always answered.
        std::string voxelSizeText;
        const Ipc::PostFunc post = [self, &voxelSizeText](const std::string& text) {
            if (text.rfind(Ipc::k_voxelSizeText, 0) == 0)
                voxelSizeText = text;
            else
                self->PostMessage(text);
        };
        const fs::path target = fs::path(request.m_directory) / request.m_name;
        const Ipc::ReleaseFunc release = [self, target] { return ReleaseTarget(self, target); };
        std::string dataType;
        KZ::Status built;
        try {
            built = services.buildProject(request, plan, post, release, dataType);
        } catch (const std::exception& e) {
            built = KZ::Status::IOError(std::string("Creating the project failed: ") + e.what());
        }
        if (!built.IsOk()) {
            self->Finish(KZ::UserMessage(built));
            return;
        }
        const VolumeLibrary::LibraryEntry entry = Ipc::CreatedProjectEntry(request, dataType);
        self->SetDeadline(std::chrono::steady_clock::now() + services.frameThreadWait,
                          "The project \"" + entry.name +
                              "\" was created, but the engine did not add it to its library within " +
                              Ipc::SecondsText(services.frameThreadWait) + ".");
        self->AwaitFrame();
        services.postToFrameThread([self, entry, voxelSizeText] {
            if (!self->Claim()) return;
            const Ipc::Services& frame = self->GetServices();
            self->PostMessage(Ipc::LibraryEntryText(
                entry.name, frame.volumeLibrary && frame.volumeLibrary->PutEntry(entry, "", true)));
            if (!voxelSizeText.empty()) self->PostMessage(voxelSizeText);
            if (frame.cards) frame.cards->RefreshProjectTreeView();
            self->Finish();
        });
    });
}
