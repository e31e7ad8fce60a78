/*
 * Passes record writes through one mutex-guarded queue to a single worker thread, started by the
 * first post. The worker takes a job under the lock but writes it unlocked, so posting does not
 * wait for a file. It then locks again to note the outcome.
 */
#include "toolchain/components/proofreadtool/proofreadrecordwriter.h"

ProofreadRecordWriter::~ProofreadRecordWriter() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

void ProofreadRecordWriter::Post(std::string name, std::string text, Write write) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back({std::move(name), std::move(text), std::move(write)});
        if (!m_worker.joinable()) m_worker = std::thread([this] { Run(); });
    }
    m_wake.notify_one();
}

std::vector<std::string> ProofreadRecordWriter::TakeFailures() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> failures;
    failures.swap(m_failures);
    return failures;
}

void ProofreadRecordWriter::Flush() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // An empty queue is not enough: the job being written has already left it.
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void ProofreadRecordWriter::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        // What is queued is written before the worker ends: a visit is not lost on closing.
        if (m_jobs.empty()) return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        lock.unlock();
        bool written = false;
        // An exception leaving the thread would end the program, so it counts as a failed write.
        try {
            written = job.write && job.write(job.text);
        } catch (...) {
            written = false;
        }
        lock.lock();
        m_busy = false;
        if (!written) m_failures.push_back(job.name);
        if (m_jobs.empty()) m_idle.notify_all();
    }
}
