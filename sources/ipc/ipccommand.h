#pragma once
// One request of the local IPC channel while it is served: the texts it queues for its
// caller and whether it has finished. The listener thread runs it; later stages may run on
// a task worker or the frame thread, each holding the command by shared ownership.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "ipc/ipcservices.h"

class IPCCommand : public std::enable_shared_from_this<IPCCommand> {
public:
    using Clock = std::chrono::steady_clock;

    explicit IPCCommand(std::shared_ptr<const Ipc::Services> services) : m_services(std::move(services)) {}
    virtual ~IPCCommand() = default;
    IPCCommand(const IPCCommand&) = delete;
    IPCCommand& operator=(const IPCCommand&) = delete;

    // Called once on the listener thread with the payload (null when `size` is 0). Either
    // finishes the command or hands the rest to other threads, which finish it.
    virtual void Run(const uint8_t* payload, size_t size) = 0;

    // Any thread. Texts queued after the command finished are dropped: its answer is over.
    void PostMessage(const std::string& text);
    bool HasMessage() const;
    // Only after HasMessage returned true.
    std::string PopMessage();
    // Finished and every queued text taken.
    bool IsDone() const;
    // Ends the command after queuing `lastText` (when not empty). Only the first call counts;
    // false for every later one, which queues nothing.
    bool Finish(const std::string& lastText = {});
    bool IsFinished() const { return m_done.load(); }

    // A stage that must not start once the command has ended (by its deadline or by the
    // engine going away) claims it first; a claimed command no longer expires.
    bool Claim();
    // Before a stage is posted to the frame thread: when the frame has not taken it up within
    // the session's notice time (it is still drawing), the caller hears that it waits for it.
    void AwaitFrame();
    // The frame stage begins (the notice is no longer due); false once the command has ended.
    bool EnterFrame();
    // The command ends with `text` when it has not finished, nor been claimed, by `deadline`.
    void SetDeadline(Clock::time_point deadline, std::string text);

    // The listener's wait: until a text is queued, the command finishes, or `until` passes.
    // Ends the command at its deadline. True when there is something to forward or it is done.
    bool WaitForWork(Clock::time_point until);

    const Ipc::Services& GetServices() const { return *m_services; }

private:
    bool ExpireLocked(Clock::time_point now);
    bool NoticeLocked(Clock::time_point now);

    const std::shared_ptr<const Ipc::Services> m_services;
    std::atomic<bool> m_done{false};
    bool m_claimed = false;
    Clock::time_point m_frameNotice = Clock::time_point::max();
    Clock::time_point m_deadline = Clock::time_point::max();
    std::string m_deadlineText;
    std::deque<std::string> m_messages;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
};
