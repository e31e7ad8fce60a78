/*
 * Stands in for the engine around the commands. Serve turns request bytes into a command, then
 * takes turns running the queued frame jobs on the calling thread and collecting the command's
 * texts until it is done. The commands reach back through the functions in m_services, which queue
 * frame jobs, start worker threads and note openings, refreshes and closes in public fields. Tests
 * set those fields before a request and read them after its answer.
 */
#pragma once
// A session for the IPC commands without an engine: a frame-thread queue the test pumps,
// task workers on threads of their own, a real volume library and card manager.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cards/cardmanager.h"
#include "cards/cardscenehost.h"
#include "datalibraries/volumelibrary.h"
#include "ipc/ipccommand.h"
#include "ipc/ipcrequest.h"
#include "ipc/ipcservices.h"

namespace QvTest {

// The mutex member makes the session impossible to copy or move. The functions set in the
// constructor need that, as they keep a pointer to this object.
class IpcTestSession {
public:
    IpcTestSession() {
        m_library.ReloadLibrary();
        CardManager::Services cards;
        cards.library = &m_library;
        // Uses the same queue as the commands, so one Pump runs the jobs of both in the order they
        // were posted.
        cards.postToFrameThread = [this](std::function<void()> job) { Post(std::move(job)); };
        m_cards = std::make_unique<CardManager>(cards);
        m_cards->SetSceneHost(std::make_unique<OpeningHost>(*this));
        m_cards->SetRefreshProjectTreeViewCallback([this] { ++m_refreshes; });
        m_services.postToFrameThread = [this](std::function<void()> job) { Post(std::move(job)); };
        // The pumps here are prompt; a test of the notice sets its own time.
        m_services.frameNotice = std::chrono::hours(1);
        m_services.runTask = [this](std::function<void()> work) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The thread starts at once and is kept for JoinWorkers; destroying a std::thread that
            // was not joined would end the program.
            m_workers.emplace_back(std::move(work));
        };
        m_services.volumeLibrary = &m_library;
        m_services.cards = m_cards.get();
        // No project is ever open here, unless a test replaces this function.
        m_services.project = [] { return nullptr; };
        m_services.openProjectFiles = [this] { return m_openFiles; };
        // Runs the product's own conversion, so a create request writes real files. Tests that
        // need a certain timing or many texts put their own function here.
        m_services.buildProject = [](const Ipc::CreateProjectRequest& request, const Ipc::CreateProjectPlan& plan,
                                     const Ipc::PostFunc& post, const Ipc::ReleaseFunc& release, std::string& type) {
            return Ipc::RunPlannedCreateProject(request, plan, post, release, &type);
        };
        // Counts the call and empties the list even when m_closeAnswer is a failure, so m_closes
        // is the number of tries.
        m_services.closeProjects = [this] {
            ++m_closes;
            m_openFiles.clear();
            return m_closeAnswer;
        };
    }
    ~IpcTestSession() { JoinWorkers(); }

    // Each call makes a copy, so a later change through Edit() does not reach a command or
    // listener that already has one.
    std::shared_ptr<const Ipc::Services> Services() const { return std::make_shared<const Ipc::Services>(m_services); }
    Ipc::Services& Edit() { return m_services; }

    void Post(std::function<void()> job) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frame.push_back(std::move(job));
    }
    // Counts waiting jobs only: Pump takes a job out before it runs it, so a job that blocks the
    // frame is not included.
    size_t QueuedFrameJobs() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frame.size();
    }
    // Runs the frame-thread jobs queued so far (and those they queue); false when none was.
    bool Pump() {
        bool ran = false;
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_frame.empty()) return ran;
                job = std::move(m_frame.front());
                m_frame.pop_front();
            }
            // Runs without the lock, because the job may call Post, which takes the same mutex.
            job();
            ran = true;
        }
    }
    // Takes the threads out under the lock and joins them without it, since a worker may need the
    // mutex to post a job before it can end. A worker started meanwhile is left for the next call.
    void JoinWorkers() {
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            workers.swap(m_workers);
        }
        for (std::thread& worker : workers) worker.join();
    }

    // Serves a request as the listener does, the test being the frame thread: the answer's
    // texts, ending with "\t" once the command is done (nothing more after `seconds`).
    std::vector<std::string> Serve(const std::vector<uint8_t>& request, int seconds = 30, bool pump = true) {
        std::shared_ptr<IPCCommand> command = Ipc::StartRequest(request.data(), request.size(), Services());
        std::vector<std::string> texts;
        const auto deadline = IPCCommand::Clock::now() + std::chrono::seconds(seconds);
        while (IPCCommand::Clock::now() < deadline) {
            if (pump) Pump();
            // Waits at most 5 ms, so that a frame job posted in the meantime is soon pumped. The
            // result does not matter, as the messages are looked at either way.
            command->WaitForWork(IPCCommand::Clock::now() + std::chrono::milliseconds(5));
            while (command->HasMessage()) texts.push_back(command->PopMessage());
            if (command->IsDone()) {
                texts.push_back(Ipc::k_terminator);
                break;
            }
        }
        // Also done after a timeout, where the texts lack the "\t" at the end. The call can
        // therefore last longer than `seconds` if a worker does.
        JoinWorkers();
        return texts;
    }
    // Adds the NUL that a text payload must end in, then serves with pumping and the 30 second
    // limit.
    std::vector<std::string> Serve(int32_t id, const std::string& text) {
        std::string payload = text;
        payload.push_back('\0');
        return Serve(Ipc::EncodeRequest(id, payload));
    }

    VolumeLibrary m_library;
    std::unique_ptr<CardManager> m_cards;
    Ipc::Services m_services;
    bool m_openSucceeds = true;
    std::vector<std::string> m_opened;
    // What the commands are told is open; a test fills it to pretend that a project is.
    std::vector<std::string> m_openFiles;
    int m_refreshes = 0;
    int m_closes = 0;
    // What closing the open projects answers.
    KZ::Status m_closeAnswer;

private:
    // Opens nothing: each opening is written down as "MAIN|ATTACHED".
    class OpeningHost final : public CardSceneHost {
    public:
        explicit OpeningHost(IpcTestSession& session) : m_session(session) {}
        int GetClientState() override { return 0; }
        int GetNarrationState() override { return 0; }
        std::string GetSessionProjectName(bool) override { return {}; }
        void AnnounceProjects(const std::string&, const std::string&) override {}
        void ResetMenus() override {}
        bool PushIdleState() override { return true; }
        void UpdateMenusForProject() override {}
        bool OpenMainProject(const std::string& path, bool, std::string& why) override {
            // Noted before the answer is given, so a refused opening is in the list too.
            m_session.m_opened.push_back(path + "|");
            why = "refused by the test";
            return m_session.m_openSucceeds;
        }
        bool OpenAttachedProject(const std::string& path, std::string&) override {
            // Completes the entry of the main project opened just before: "a.qvg|" becomes
            // "a.qvg|b.qvg". Without such an entry the path is dropped.
            if (!m_session.m_opened.empty()) m_session.m_opened.back() += path;
            return true;
        }
        // Library entries in the tests may name files that were never written, so each path has to
        // pass.
        bool IsProjectFile(const std::string&) override { return true; }
        void SetProjectName(bool, const std::string&) override {}
        void LoadFrame(bool, int) override {}
        void FadeBoundingBox(bool) override {}
        void ApplyRenderSettings(bool, const std::string&) override {}
        void SetDefaultPose(bool, const glm::vec3&, const glm::quat&, const glm::vec3&) override {}
        void ResetPositionInRoom(bool) override {}
        void SetFrustum(const glm::vec3&, const glm::quat&) override {}
        void MoveViewer(const glm::vec3&, const glm::quat&) override {}
        void ClearPlayIntroSequence() override {}
        void FinishNarrationRestore() override {}
        bool CaptureView(CardRecord&) override { return false; }

    private:
        IpcTestSession& m_session;
    };

    // Guards the frame queue and the worker list, not the public fields.
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_frame;
    std::vector<std::thread> m_workers;
};

}  // namespace QvTest
