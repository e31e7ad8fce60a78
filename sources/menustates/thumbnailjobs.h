#pragma once
// Background decoding of the project list's thumbnails. Each rebuild of the list starts a new
// generation; a job decodes on a worker into its own buffer, and its result is handed to the
// frame thread only while its generation is still the list's and its owner still lives. The
// generation is 64-bit, so no number of rebuilds brings an old job's value back.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "menustates/thumbnaildecoder.h"

class TaskManager;

class ThumbnailJobs {
public:
    // `apply` runs on the frame thread for a decoded picture of a current job.
    using Apply = std::function<void(size_t card, Thumbnail::Image& image)>;

    explicit ThumbnailJobs(TaskManager* tasks = nullptr);
    // Jobs still in flight find their owner gone and drop their result.
    ~ThumbnailJobs();
    ThumbnailJobs(const ThumbnailJobs&) = delete;
    ThumbnailJobs& operator=(const ThumbnailJobs&) = delete;

    void SetApply(Apply apply) { m_apply = std::move(apply); }
    void SetTaskManager(TaskManager* tasks) { m_tasks = tasks; }
    // A new list: jobs of earlier ones are dropped when they finish.
    uint64_t NextGeneration();
    uint64_t GetGeneration() const { return m_life ? m_life->generation : 0; }
    // Decodes `text` for the card of the current generation (no task manager: at once).
    void Start(std::string text, size_t card);
    // Hands a finished job's picture over unless its generation or owner is gone (frame thread).
    void Deliver(uint64_t generation, size_t card, Thumbnail::Image& image);
    uint64_t GetApplied() const { return m_applied; }
    uint64_t GetDropped() const { return m_dropped; }
    uint64_t GetFailed() const { return m_failed; }

private:
    struct Life {
        uint64_t generation = 0;
        ThumbnailJobs* owner = nullptr;
    };
    TaskManager* m_tasks;
    std::shared_ptr<Life> m_life;
    Apply m_apply;
    uint64_t m_applied = 0;
    uint64_t m_dropped = 0;
    uint64_t m_failed = 0;
};
