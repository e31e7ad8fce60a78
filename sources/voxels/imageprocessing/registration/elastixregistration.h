#pragma once
// Aligns up to four image stacks to the first one with the elastix program and writes all of
// them out as 16-bit images stretched to the full range. The host adds each stack as a list
// of slice files, names one target file per stack and starts the work, which runs as a task
// of the task manager while the host polls the progress.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "voxels/raster.h"

namespace Platform {
class ChildProcess;
}

class ElastixRegistration {
public:
    static constexpr int k_maxImages = 4;

    ElastixRegistration();
    // Stops a running registration and waits for its task to end.
    ~ElastixRegistration();
    ElastixRegistration(const ElastixRegistration&) = delete;
    ElastixRegistration& operator=(const ElastixRegistration&) = delete;

    // The registration program ("elastix", looked up in PATH, unless set).
    static void SetElastixProgram(const std::string& program);

    // Reads one stack (slice files in order: TIFF, PNG or JPEG, one channel); false (logged)
    // with four stacks held already or when the stack cannot be read.
    bool AddImageSeries(const std::vector<std::string>& files);
    // One target per stack (".tif", ".tiff" or ".mha"); false (logged) when the counts differ
    // or a registration runs. Otherwise queues the registration and returns at once.
    bool WriteRegisteredFiles(const std::vector<std::string>& targets);
    // 0 to 1: 0.1 once the fixed stack is written, then equal steps per moving stack.
    float GetProgress();

    // Ends a running registration before its next step (the program is ended).
    void Stop();
    bool IsRunning();
    // Waits until no registration runs, at most `milliseconds`; true when none runs.
    bool WaitUntilDone(int milliseconds);
    // After the task ended: whether it failed (or was stopped), and why.
    bool HasFailed();
    std::string GetError();

private:
    struct Image {
        Raster voxels;
    };
    void RunRegistration(std::vector<std::string> targets);
    bool RunSteps(const std::vector<std::string>& targets, std::string& why);
    void AddProgress(float amount);

    std::vector<Image> m_images;
    float m_progress = 0.0f;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_running = false;
    bool m_stopRequested = false;
    bool m_failed = false;
    std::string m_error;
    std::shared_ptr<Platform::ChildProcess> m_child;
};
