/*
 * Ties a memory reserver to a store that may close first. Both callbacks share ownership of the
 * target, so its lock stays valid even after the StoreBudget is gone.
 */
#include "projectfileio/storebudget.h"

#include <mutex>

#include "kzframework/kzcommon.h"
#include "projectfileio/projectimplinterface.h"

namespace ProjectIO {

MemoryReserver StoreBudget::Attach(ProjectImplInterface& store) {
    std::shared_ptr<Target> target = m_target;
    {
        std::unique_lock<std::shared_mutex> guard(target->lock);
        target->store = &store;
    }
    MemoryReserver reserver(
        [target] {
            // Held during the call, which makes Detach wait for it; the store must therefore not
            // call Detach from inside either callback.
            std::shared_lock<std::shared_mutex> guard(target->lock);
            if (target->store) target->store->UpdateCacheSize();
        },
        [target] {
            std::shared_lock<std::shared_mutex> guard(target->lock);
            if (target->store) target->store->FreeBlock();
        });
    reserver.SetLimit(GetSystemMemoryStatus().availablePhysical * 2 / 3);
    return reserver;
}

void StoreBudget::Detach() {
    std::unique_lock<std::shared_mutex> guard(m_target->lock);
    m_target->store = nullptr;
}

}  // namespace ProjectIO
