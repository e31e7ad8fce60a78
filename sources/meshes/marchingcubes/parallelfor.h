#pragma once
// Work shared out over short-lived threads by the steps that run after the last block: the
// weld, the normals and the transform of big meshes.
#include <cstddef>
#include <functional>
#include <memory>

namespace MarchingCubes {

// The processors this process may run on (its affinity), at least 1.
size_t UsableThreads();

// Threads kept for the steps of one job, so that a job of several steps starts its threads
// once. The caller's thread is one of them. A helper that has not started yet when a step
// begins joins it late or not at all: no step waits for one.
class WorkTeam {
public:
    explicit WorkTeam(size_t threads);
    ~WorkTeam();
    WorkTeam(const WorkTeam&) = delete;
    WorkTeam& operator=(const WorkTeam&) = delete;

    // Runs work(i) for i in 0 .. count - 1 on the team and returns once every item is done.
    void For(size_t count, const std::function<void(size_t)>& work);

    struct Shared;

private:
    size_t m_size = 1;
    std::shared_ptr<Shared> m_shared;
};

// Runs work(i) for i in 0 .. count - 1 on up to `threads` threads, the caller's among them,
// and returns once every item is done.
void ParallelFor(size_t count, size_t threads, const std::function<void(size_t)>& work);

}  // namespace MarchingCubes
