#pragma once
// Lists the audio devices on a thread of its own, so that a driver that takes its time to
// answer never holds up a frame. The frame thread asks for a fresh list and reads the last
// one finished; a list that is not ready yet keeps the previous one in place.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AudioDeviceLists {
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
};

class AudioDeviceLister {
public:
    using ListFunction = std::function<std::vector<std::string>()>;
    // Either function may be empty (that list stays empty).
    AudioDeviceLister(ListFunction inputs, ListFunction outputs);
    // Waits for a listing under way, then joins the thread.
    ~AudioDeviceLister();
    AudioDeviceLister(const AudioDeviceLister&) = delete;
    AudioDeviceLister& operator=(const AudioDeviceLister&) = delete;

    // Asks for a new listing; requests made while one runs fold into one more.
    void Request();
    // Number of listings finished; 0 before the first.
    uint64_t GetGeneration() const;
    // Copies the last finished lists when they are newer than `generation` (which is then
    // advanced) and differ from `lists`; false, with `lists` untouched, otherwise.
    bool TakeIfNewer(uint64_t& generation, AudioDeviceLists& lists) const;

private:
    void Run();

    ListFunction m_listInputs;
    ListFunction m_listOutputs;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    AudioDeviceLists m_lists;
    uint64_t m_generation = 0;
    bool m_requested = false;
    bool m_stop = false;
    std::thread m_thread;
};
