#pragma once
// One job of a TaskManager: the work runs on a worker, the optional completion later on
// the frame thread.
#include <functional>
#include <string>
#include <utility>

class Task {
public:
    explicit Task(std::function<void()> work, std::function<void()> completion = {}, std::string name = {})
        : m_work(std::move(work)), m_completion(std::move(completion)), m_name(std::move(name)) {}
    virtual ~Task() = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // An empty work function throws std::bad_function_call; the worker reports it.
    virtual void Run() { m_work(); }
    virtual void RunCompletion() {
        if (m_completion) m_completion();
    }

    bool HasCompletion() const { return static_cast<bool>(m_completion); }
    void SetCompletion(std::function<void()> completion) { m_completion = std::move(completion); }
    // Shown in the log when the task fails.
    const std::string& GetName() const { return m_name; }

private:
    std::function<void()> m_work;
    std::function<void()> m_completion;
    std::string m_name;
};
