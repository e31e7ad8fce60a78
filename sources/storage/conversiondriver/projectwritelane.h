#pragma once
// One queue of write jobs per open project: jobs that change a project's blocks run one at a
// time, oldest first, on the process-wide worker pool, so that two updates of one block
// never interleave and a later update never lands before an earlier one.
#include <functional>
#include <memory>

namespace ProjectIO {
class ProjectImplInterface;
}

namespace Conversion {

class ProjectWriteLane;

// The lane of the project; every caller naming the same implementation gets the same lane
// while any holds it.
std::shared_ptr<ProjectWriteLane> GetProjectWriteLane(const ProjectIO::ProjectImplInterface* project);

// Appends a job; the first job of an idle lane starts a drain task at the front of the
// pool's queue. What a job throws is logged and does not stop the lane.
void EnqueueWrite(const std::shared_ptr<ProjectWriteLane>& lane, std::function<void()> job);

}  // namespace Conversion
