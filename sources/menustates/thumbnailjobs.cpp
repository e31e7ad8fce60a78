/*
 * Decodes thumbnails as tasks and filters the results twice: the completion reaches Life through a
 * weak pointer to learn whether the owner still exists, and Deliver compares the generation
 * captured in Start with the current one.
 */
#include "menustates/thumbnailjobs.h"

#include "kzframework/kzassert.h"
#include "taskmanager/taskmanager.h"

ThumbnailJobs::ThumbnailJobs(TaskManager* tasks) : m_tasks(tasks), m_life(std::make_shared<Life>()) {
    m_life->owner = this;
}

ThumbnailJobs::~ThumbnailJobs() { m_life->owner = nullptr; }

uint64_t ThumbnailJobs::NextGeneration() { return ++m_life->generation; }

void ThumbnailJobs::Deliver(uint64_t generation, size_t card, Thumbnail::Image& image) {
    if (generation != m_life->generation) {
        ++m_dropped;
        return;
    }
    ++m_applied;
    if (m_apply) m_apply(card, image);
}

void ThumbnailJobs::Start(std::string text, size_t card) {
    const uint64_t generation = m_life->generation;
    // The result travels from the worker to the completion in a buffer of the job's own.
    auto result = std::make_shared<Thumbnail::Image>();
    // Written by the work and read by the completion, so the completion has to run after it.
    auto ok = std::make_shared<bool>(false);
    auto work = [text = std::move(text), result, ok] {
        std::string why;
        *ok = Thumbnail::Decode(text, *result, &why);
        if (!*ok) Print(LogWarning, "A project thumbnail keeps its placeholder: %s", why.c_str());
    };
    std::weak_ptr<Life> life = m_life;
    auto completion = [life, generation, card, result, ok] {
        const std::shared_ptr<Life> alive = life.lock();
        if (!alive || !alive->owner) return;
        // Checked before the generation, so a failed job counts as failed even when its list is
        // gone.
        if (!*ok) {
            ++alive->owner->m_failed;
            return;
        }
        alive->owner->Deliver(generation, card, *result);
    };
    // Both halves run here, so the apply callback may be called before Start returns.
    if (!m_tasks) {
        work();
        completion();
        return;
    }
    m_tasks->AddTask(std::make_unique<Task>(std::move(work), std::move(completion), "Project thumbnail"));
}
