#pragma once
// A store's memory budget. The reservations a store hands out may outlive it, so their
// callbacks reach the store through a target that the store empties when it closes.
#include <memory>
#include <shared_mutex>

#include "foundation/memorymanagement/memoryreserver.h"

namespace ProjectIO {

class ProjectImplInterface;

class StoreBudget {
public:
    // A budget of two thirds of the memory available now; its requests and purges reach
    // `store` until Detach.
    MemoryReserver Attach(ProjectImplInterface& store);
    // Callbacks after this find nobody; waits for one that is running.
    void Detach();

private:
    struct Target {
        std::shared_mutex lock;
        ProjectImplInterface* store = nullptr;
    };
    std::shared_ptr<Target> m_target = std::make_shared<Target>();
};

}  // namespace ProjectIO
