#include "kzframework/kzeventmanager.h"

#include <atomic>

#include "kzframework/kzassert.h"

namespace KZ {
namespace Detail {

int32_t NextEventTypeId() {
    // Atomic although first uses belong on the frame thread: a stray first use elsewhere
    // must not hand out one identifier twice.
    static std::atomic<int32_t> s_nextId{0};
    return s_nextId.fetch_add(1);
}

void ReportNullReceiver(const char* operation) { QVWARN("EventManager::%s: null receiver ignored", operation); }

}  // namespace Detail

EventManager::~EventManager() {
    // Ascending type identifier, as the map is ordered.
    for (auto& [id, channel] : m_channels) {
        channel->DetachAll();
        channel.reset();
    }
    m_channels.clear();
}

void EventManager::RemoveReceiverEverywhere(const void* receiver) {
    if (!receiver) return;
    for (auto& [id, channel] : m_channels) channel->Remove(receiver);
}

}  // namespace KZ
