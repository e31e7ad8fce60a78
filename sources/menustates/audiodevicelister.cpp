/*
 * Runs two caller-supplied listing functions on a worker thread and publishes their results under
 * one mutex, with a generation count that tells readers when to look again.
 */
#include "menustates/audiodevicelister.h"

#include <utility>

// The thread starts in the initialiser list; m_thread is declared last, so the mutex and flags Run
// uses already exist.
AudioDeviceLister::AudioDeviceLister(ListFunction inputs, ListFunction outputs)
    : m_listInputs(std::move(inputs)), m_listOutputs(std::move(outputs)), m_thread([this] { Run(); }) {}

AudioDeviceLister::~AudioDeviceLister() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void AudioDeviceLister::Request() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requested = true;
    }
    m_wake.notify_one();
}

uint64_t AudioDeviceLister::GetGeneration() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_generation;
}

bool AudioDeviceLister::TakeIfNewer(uint64_t& generation, AudioDeviceLists& lists) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_generation == generation) return false;
    generation = m_generation;
    // The same devices as before (the usual case) are not copied again.
    if (lists.inputs == m_lists.inputs && lists.outputs == m_lists.outputs) return false;
    lists = m_lists;
    return true;
}

void AudioDeviceLister::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // The predicate catches a request made before the wait began; stop is tested first, so
        // shutdown skips a pending request.
        m_wake.wait(lock, [this] { return m_stop || m_requested; });
        if (m_stop) return;
        // Cleared before unlocking: a request arriving during the listing sets it again and causes
        // another round.
        m_requested = false;
        lock.unlock();
        // The drivers are asked without the lock: the frame thread reads the last lists meanwhile.
        AudioDeviceLists fresh;
        if (m_listInputs) fresh.inputs = m_listInputs();
        if (m_listOutputs) fresh.outputs = m_listOutputs();
        lock.lock();
        m_lists = std::move(fresh);
        ++m_generation;
    }
}
