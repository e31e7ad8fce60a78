#pragma once
// The automatic counter: finds the bright objects of a project's first channel and reports
// their centres. One count runs as a task on the project's task manager over the whole
// volume at the finest level that fits the counter's budget; the counter may be dropped at
// any time (a running count stops at its next slice).
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <glm/vec3.hpp>

#include "projectfileio/project.h"

class TaskManager;

class AutoCounter {
public:
    // The largest box, in voxels, a count reads: larger volumes are counted at a coarser level.
    static constexpr int64_t k_maxVoxels = int64_t(128) * 128 * 128;

    // `threshold` is the fraction of the sample range (0..1) a voxel must reach to belong to
    // an object; `diagonal` joins voxels that touch only at edges or corners into one object.
    AutoCounter(ProjectIO::Project project, TaskManager* taskManager, float threshold, bool diagonal);
    ~AutoCounter();
    AutoCounter(const AutoCounter&) = delete;
    AutoCounter& operator=(const AutoCounter&) = delete;

    // Queues the count; a second call does nothing.
    void Start();
    // 0 before the count, 1 when it ended (also when it failed).
    float GetProgress() const;
    bool IsDone() const;
    float GetThreshold() const { return m_threshold; }
    bool GetDiagonal() const { return m_diagonal; }
    // The objects' centres in the finest level's voxels; empty until done.
    std::vector<glm::vec3> GetCentres() const;

private:
    struct State;
    static void Count(State& state);

    ProjectIO::Project m_project;
    TaskManager* m_taskManager;
    float m_threshold;
    bool m_diagonal;
    std::shared_ptr<State> m_state;
    bool m_started = false;
};
