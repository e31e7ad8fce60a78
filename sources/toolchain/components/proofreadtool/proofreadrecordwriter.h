#pragma once
// Writes the proofreading records off the frame thread: each visit's record text is taken on
// the frame thread and queued; one worker writes them in the order they came. A write that
// fails is kept for the frame thread to report (TakeFailures); no frame waits for a write.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ProofreadRecordWriter {
public:
    // Writes one record's text; false when it could not be written.
    using Write = std::function<bool(const std::string& text)>;

    ProofreadRecordWriter() = default;
    // Writes what is queued, then ends the worker.
    ~ProofreadRecordWriter();
    ProofreadRecordWriter(const ProofreadRecordWriter&) = delete;
    ProofreadRecordWriter& operator=(const ProofreadRecordWriter&) = delete;

    // Queues a record; `name` tells a failure apart (the project's name).
    void Post(std::string name, std::string text, Write write);
    // The names of the records that failed since the last call.
    std::vector<std::string> TakeFailures();
    // Waits until every queued record is written (tests, closing a project).
    void Flush();

private:
    struct Job {
        std::string name;
        std::string text;
        Write write;
    };
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    std::vector<std::string> m_failures;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_worker;
};
