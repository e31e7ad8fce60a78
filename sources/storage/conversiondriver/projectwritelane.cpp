/*
 * Keeps one job queue per project with at most one drain task working on it. EnqueueWrite appends
 * a job and starts Drain if none is active; Drain takes jobs until the queue is empty. The
 * registry holds lanes weakly, so a lane lives while a caller or its drain task holds it.
 */
#include "storage/conversiondriver/projectwritelane.h"

#include <deque>
#include <exception>
#include <map>
#include <mutex>

#include "kzframework/kzassert.h"
#include "taskmanager/taskmanager.h"

namespace Conversion {

class ProjectWriteLane {
public:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
    // Guarded by m_mutex, like the queue.
    bool m_draining = false;
};

namespace {

std::mutex s_lanesMutex;
std::map<const void*, std::weak_ptr<ProjectWriteLane>>& Lanes() {
    // Never deleted, so the map stays usable while static objects are destroyed at exit.
    static auto* s_lanes = new std::map<const void*, std::weak_ptr<ProjectWriteLane>>();
    return *s_lanes;
}

void Drain(const std::shared_ptr<ProjectWriteLane>& lane) {
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> lock(lane->m_mutex);
            if (lane->m_jobs.empty()) {
                // Cleared under the same lock as the empty test; otherwise a job added in between
                // would see a drain active and stay queued.
                lane->m_draining = false;
                return;
            }
            job = std::move(lane->m_jobs.front());
            lane->m_jobs.pop_front();
        }
        try {
            // Runs without the lock, so a job may itself enqueue to this lane.
            job();
        } catch (const std::exception& e) {
            Print(LogError, "A project write failed: %s", e.what());
        } catch (...) {
            Print(LogError, "A project write failed with an unknown error.");
        }
    }
}

}  // namespace

std::shared_ptr<ProjectWriteLane> GetProjectWriteLane(const ProjectIO::ProjectImplInterface* project) {
    std::lock_guard<std::mutex> guard(s_lanesMutex);
    auto& lanes = Lanes();
    // Expired entries are removed first, or the map would grow with each new project.
    for (auto it = lanes.begin(); it != lanes.end();) it = it->second.expired() ? lanes.erase(it) : std::next(it);
    std::weak_ptr<ProjectWriteLane>& slot = lanes[project];
    std::shared_ptr<ProjectWriteLane> lane = slot.lock();
    if (!lane) {
        lane = std::make_shared<ProjectWriteLane>();
        slot = lane;
    }
    return lane;
}

void EnqueueWrite(const std::shared_ptr<ProjectWriteLane>& lane, std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(lane->m_mutex);
        lane->m_jobs.push_back(std::move(job));
        if (lane->m_draining) return;
        lane->m_draining = true;
    }
    TaskManager::GetInstance().AddTaskToFront(
        std::make_unique<Task>([lane] { Drain(lane); }, std::function<void()>(), "Live project write"));
}

}  // namespace Conversion
