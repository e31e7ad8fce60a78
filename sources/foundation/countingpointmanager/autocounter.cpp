/*
 * Finds bright objects by thresholding one coarse enough copy of the volume and flood filling the
 * voxels that pass. The counter and its task share one State: Start fills in the inputs, Count
 * writes progress and finally the centres, and the done flag then opens them to GetCentres. The
 * destructor only raises a flag there, so it returns without waiting for the task.
 */
#include "foundation/countingpointmanager/autocounter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/voxels/raster.h"
#include "kzframework/kzassert.h"
#include "projectfileio/blockregion.h"
#include "taskmanager/taskmanager.h"

// Held by shared pointer from both sides, so a task that outlives the counter still has its
// memory. The first three fields are written before the task is queued and need no lock; later
// traffic goes through the atomics and the mutex.
struct AutoCounter::State {
    ProjectIO::Project project{nullptr};
    float threshold = 0.0f;
    bool diagonal = false;
    std::atomic<float> progress{0.0f};
    std::atomic<bool> done{false};
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::vector<glm::vec3> centres;
};

// A NaN threshold would pass through the clamp unchanged, so any value that is not finite becomes
// 1, the strictest setting.
AutoCounter::AutoCounter(ProjectIO::Project project, TaskManager* taskManager, float threshold, bool diagonal)
    : m_project(std::move(project)),
      m_taskManager(taskManager),
      m_threshold(std::isfinite(threshold) ? std::clamp(threshold, 0.0f, 1.0f) : 1.0f),
      m_diagonal(diagonal),
      m_state(std::make_shared<State>()) {}

AutoCounter::~AutoCounter() { m_state->cancelled = true; }

void AutoCounter::Start() {
    if (m_started) return;
    m_started = true;
    m_state->project = m_project;
    m_state->threshold = m_threshold;
    m_state->diagonal = m_diagonal;
    std::shared_ptr<State> state = m_state;
    // Captures the state and not `this`, because the counter may be gone when the task runs.
    // Count's early returns also end here, and done is set last so that whoever sees it finds the
    // centres stored.
    auto work = [state] {
        Count(*state);
        state->progress = 1.0f;
        state->done = true;
    };
    // Without a task manager the count runs inside this call and is finished when Start returns.
    if (m_taskManager)
        m_taskManager->AddTask(std::make_unique<Task>(work, nullptr, "Auto counter"));
    else
        work();
}

float AutoCounter::GetProgress() const { return m_state->progress.load(); }

bool AutoCounter::IsDone() const { return m_state->done.load(); }

std::vector<glm::vec3> AutoCounter::GetCentres() const {
    // A count that failed is done with an empty list, the same result as one that found nothing.
    if (!m_state->done) return {};
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->centres;
}

void AutoCounter::Count(State& s) {
    ProjectIO::Project& project = s.project;
    if (project.IsEmpty()) return;
    const int height = project.GetPyramidHeight();
    const glm::ivec3 finest = project.GetProjectDimensionsInUnitVoxels();
    if (height < 0 || finest.x < 1 || finest.y < 1 || finest.z < 1) return;
    int level = height;
    glm::ivec3 dims;
    // Each level down halves the axes, to no less than 1. With height 5 and 1024 x 512 x 256
    // voxels, level 3 gives 256 x 128 x 64 = 2097152, exactly the budget, and the loop stops.
    for (;; --level) {
        dims = glm::max(finest >> (height - level), glm::ivec3(1));
        if (int64_t(dims.x) * dims.y * dims.z <= k_maxVoxels || level == 0) break;
    }
    // Finest voxels per counted voxel along an axis. At scale 4 a lone voxel at index 10 is
    // reported at (10 + 0.5) * 4 - 0.5 = 41.5, the middle of 40 to 43.
    const float scale = std::ldexp(1.0f, height - level);
    const Raster volume = ProjectIO::GetCustomBlock(project, 0, level, glm::vec3(0.0f), glm::vec3(dims), true);
    if (!volume.Valid()) {
        Print(LogWarning, "The automatic count could not read the volume");
        return;
    }
    // The first channel at the project's sample type, as a fraction of its range.
    const int channels = std::max(int(project.GetChannelCount()), 1);
    const ProjectIO::DataType type = project.GetDataType();
    const size_t sampleBytes = type == ProjectIO::UINT8 ? 1 : type == ProjectIO::UINT16 ? 2 : 4;
    // The pointer steps below rely on this exact voxel size; a mismatch would read the wrong
    // bytes.
    if (type == ProjectIO::HALF_FLOAT || volume.GetBytesPerVoxel() != sampleBytes * size_t(channels)) {
        Print(LogWarning, "The automatic count cannot read this project's samples");
        return;
    }
    // Float samples are compared as they are, without scaling, and those that are not finite count
    // as 0.
    auto fraction = [&](int x, int y, int z) -> float {
        const unsigned char* at = volume.GetScanLinePtr(y, z) + size_t(x) * sampleBytes * size_t(channels);
        switch (type) {
            case ProjectIO::UINT8: return float(*at) / 255.0f;
            case ProjectIO::UINT16: { uint16_t v; std::memcpy(&v, at, 2); return float(v) / 65535.0f; }
            case ProjectIO::UINT32: { uint32_t v; std::memcpy(&v, at, 4); return float(double(v) / 4294967295.0); }
            default: { float v; std::memcpy(&v, at, 4); return std::isfinite(v) ? v : 0.0f; }
        }
    };
    const size_t n = size_t(dims.x) * size_t(dims.y) * size_t(dims.z);
    // Marks: 0 below the threshold, 1 bright and not yet visited, 2 already assigned to an object.
    std::vector<uint8_t> inside(n, 0);
    for (int z = 0; z < dims.z; ++z) {
        if (s.cancelled) return;
        for (int y = 0; y < dims.y; ++y)
            for (int x = 0; x < dims.x; ++x)
                inside[(size_t(z) * dims.y + y) * dims.x + x] = fraction(x, y, z) >= s.threshold ? 1 : 0;
        s.progress = 0.5f * float(z + 1) / float(dims.z);
    }
    // Connected objects by flood fill; each object's centre is the mean of its voxels.
    std::vector<glm::vec3> centres;
    std::vector<glm::ivec3> stack;
    const int reach = 1;
    for (size_t start = 0; start < n; ++start) {
        if (inside[start] != 1) continue;
        if (s.cancelled) return;
        // Summed in double, since a large object's coordinate sums outgrow a float's precision.
        glm::dvec3 sum(0.0);
        size_t count = 0;
        inside[start] = 2;
        stack.assign(1, glm::ivec3(int(start % size_t(dims.x)), int(start / size_t(dims.x) % size_t(dims.y)),
                                   int(start / (size_t(dims.x) * size_t(dims.y)))));
        while (!stack.empty()) {
            const glm::ivec3 p = stack.back();
            stack.pop_back();
            sum += glm::dvec3(p);
            ++count;
            for (int dz = -reach; dz <= reach; ++dz)
                for (int dy = -reach; dy <= reach; ++dy)
                    for (int dx = -reach; dx <= reach; ++dx) {
                        const int steps = std::abs(dx) + std::abs(dy) + std::abs(dz);
                        // One step is a face neighbour, two an edge, three a corner.
                        if (steps == 0 || (!s.diagonal && steps > 1)) continue;
                        const glm::ivec3 q = p + glm::ivec3(dx, dy, dz);
                        // Must precede the index below, where a negative coordinate would wrap to
                        // a huge size_t.
                        if (q.x < 0 || q.y < 0 || q.z < 0 || q.x >= dims.x || q.y >= dims.y || q.z >= dims.z) continue;
                        uint8_t& mark = inside[(size_t(q.z) * dims.y + q.y) * dims.x + q.x];
                        if (mark != 1) continue;
                        // Marked when pushed, not when popped: otherwise several neighbours could
                        // push the same voxel and it would weigh more than once in the mean.
                        mark = 2;
                        stack.push_back(q);
                    }
        }
        // Voxel centres of the counted level, in the finest level's voxels.
        centres.push_back(glm::vec3(sum / double(count) + 0.5) * scale - 0.5f);
        s.progress = 0.5f + 0.5f * float(start + 1) / float(n);
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    s.centres = std::move(centres);
}
