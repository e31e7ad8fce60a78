#pragma once
// Grows a project while an acquisition runs. Two feeds: a folder into which the acquisition
// writes TIFF files, polled by Update and converted one time point at a time (time points
// that arrive faster than they convert repeat the previous one: dropped frames), and data
// frames pushed by the host, each placed into the project by a transform. A handle: copies
// share one builder.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "storage/conversiondriver/renderedblockcache.h"
#include "projectfileio/project.h"

class LiveProjectBuilder {
public:
    struct DataFrame {
        // The voxels, owned by the caller until AddDataFrame reports them copied.
        const unsigned char* data = nullptr;
        glm::ivec3 dataSize{0};
        int timepointIndex = 0;
        // The project channels present in `data`, in their order in each voxel.
        std::vector<int> channels;
        // Places the frame in project voxels.
        glm::mat4 transformation{1.0f};
    };

    // Reads "liveDirectory" and "liveFilesPerImage" from the project and prepares a project
    // without block geometry to take its first time point. Unusable settings are reported
    // and leave the folder feed passive. `blockCache` (not owned, may be null) is the
    // renderer's cache of the project's blocks: it is cleared on the frame thread (from
    // TaskManager::ProcessMainThreadTasks) after each data frame, while a builder handle
    // is left.
    LiveProjectBuilder(ProjectIO::Project project, RenderedBlockCache* blockCache);
    LiveProjectBuilder(const LiveProjectBuilder&) = default;
    LiveProjectBuilder(LiveProjectBuilder&&) noexcept = default;
    LiveProjectBuilder& operator=(const LiveProjectBuilder&) = default;
    LiveProjectBuilder& operator=(LiveProjectBuilder&&) noexcept = default;
    // The last handle cancels queued data frames that have not started and waits for the jobs
    // that run, so no worker reads a frame's bytes or writes its flag afterwards; the renderer
    // is no longer called.
    ~LiveProjectBuilder();

    // On the frame thread: lists the folder and queues at most one conversion.
    void Update();
    // Queues one data frame. *dataCopied becomes true once the builder no longer needs
    // frame.data (at once when the frame is refused). Frames of one project are written in
    // the order they are added.
    void AddDataFrame(const DataFrame& frame, bool* dataCopied);
    int GetDroppedFramesCount() const;
    // Seconds the last conversion or data frame took; -1 before the first.
    float GetLastFrameSeconds() const;

    // A conversion or data frame of this builder is queued or running.
    bool IsBusy() const;
    // How long a file must keep its size and modification time before it is converted
    // (1 second unless changed; 0: unchanged since the previous Update).
    void SetFileSettleSeconds(double seconds);
    // Blocks of at most this many voxels for the geometry the first time point fixes.
    void SetMaxBlockVoxels(uint64_t voxels);

    struct State;

private:
    void AddTimepoint(const std::vector<std::string>& files);
    // Makes `frame` a copy of frame - 1; false when the project refused.
    bool AddDummyTimepoint(int frame);

    struct Owner;
    std::shared_ptr<Owner> m_owner;
    std::shared_ptr<State> m_state;
};
