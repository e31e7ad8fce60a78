#pragma once
// The framework's typed publish-and-subscribe hub. An object that wants events of type T
// derives from KZ::EventReceiver<T> (once per type), registers with a manager under an
// 8-bit mask, and is called whenever an event of T is sent with a mask sharing a bit with
// its own. Frame thread only: nothing here locks.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

namespace KZ {

class EventManager;

namespace Detail {
// The next process-wide event type identifier (0, 1, 2 ... in order of first use).
int32_t NextEventTypeId();
// Warns about a null receiver handed to the manager.
void ReportNullReceiver(const char* operation);
}  // namespace Detail

// The identifier of event type T, assigned the first time it is asked for.
template <class T>
int32_t EventTypeId() {
    static const int32_t s_id = Detail::NextEventTypeId();
    return s_id;
}

// Shared (virtual) base of every EventReceiver<T> of one object: while events are
// disabled the object receives nothing on any of its channels.
class EventReceiverBase {
public:
    void SetEventsDisabled(bool disabled) { m_eventsDisabled = disabled; }
    bool GetEventsDisabled() const { return m_eventsDisabled; }

protected:
    EventReceiverBase() = default;
    EventReceiverBase(const EventReceiverBase&) = default;
    EventReceiverBase& operator=(const EventReceiverBase&) = default;
    ~EventReceiverBase() = default;

    bool m_eventsDisabled = false;
};

template <class T>
class EventChannel;

template <class T>
class EventReceiver : public virtual EventReceiverBase {
public:
    EventReceiver() = default;
    // A copy knows the manager but is not registered.
    EventReceiver(const EventReceiver& other) : EventReceiverBase(other), m_eventManager(other.m_eventManager) {}
    EventReceiver& operator=(const EventReceiver& other);
    virtual ~EventReceiver();

    virtual void EventReceiver_OnEvent(const T& event) = 0;

    EventManager* GetEventManager() const { return m_eventManager; }

private:
    friend class EventManager;
    friend class EventChannel<T>;
    EventManager* m_eventManager = nullptr;
};

// One channel per event type. Its base lets the manager own channels of every type.
class IEventChannel {
public:
    virtual ~IEventChannel() = default;
    // Removes every occurrence of the receiver (an EventReceiver<T>* of this channel's T).
    virtual void Remove(const void* receiver) = 0;
    // The manager is going away: receivers forget it, so their destructors do not reach it.
    virtual void DetachAll() = 0;
};

template <class T>
class EventChannel final : public IEventChannel {
public:
    uint8_t& Add(EventReceiver<T>* receiver, uint8_t mask);
    void Send(const T& event, uint8_t mask);
    void Remove(const void* receiver) override;
    void DetachAll() override;
    size_t GetReceiverCount() const { return m_receivers.size(); }

private:
    std::list<EventReceiver<T>*> m_receivers;  // registration order, no duplicates
    std::vector<EventReceiver<T>*> m_snapshot;  // reused by the outermost send
    std::map<EventReceiver<T>*, uint8_t> m_masks;
    // The snapshots that deliveries walk right now (more than one for nested sends). A
    // receiver removed mid-delivery is blanked in them, so it is never called after it died.
    std::vector<std::vector<EventReceiver<T>*>*> m_activeSnapshots;
};

class EventManager {
public:
    EventManager() = default;
    ~EventManager();
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    // The channel of T, created empty on first use.
    template <class T>
    EventChannel<T>& GetChannel();
    // Registers (or re-masks) a receiver; the returned byte is its mask in the channel.
    template <class T>
    uint8_t& AddReceiver(EventReceiver<T>* receiver, uint8_t mask = 0xFF);
    // Delivers synchronously, in registration order, to every enabled receiver whose mask
    // shares a bit with `mask`.
    template <class T>
    void SendEvent(const T& event, uint8_t mask);
    template <class T>
    void RemoveReceiver(EventReceiver<T>* receiver);
    // Removes the receiver at this address from the channel of every event type. The address
    // is that of the EventReceiver<T> part of the object, as the channels keep it.
    void RemoveReceiverEverywhere(const void* receiver);

private:
    std::map<int32_t, std::unique_ptr<IEventChannel>> m_channels;
};

// ---- EventReceiver ---------------------------------------------------------------------

template <class T>
EventReceiver<T>& EventReceiver<T>::operator=(const EventReceiver& other) {
    if (this == &other) return *this;
    // Registered elsewhere: leave that manager first, or it would keep a stale pointer.
    if (m_eventManager && m_eventManager != other.m_eventManager) m_eventManager->RemoveReceiver<T>(this);
    m_eventManager = other.m_eventManager;
    m_eventsDisabled = other.m_eventsDisabled;
    return *this;
}

template <class T>
EventReceiver<T>::~EventReceiver() {
    if (m_eventManager) m_eventManager->RemoveReceiver<T>(this);
}

// ---- EventChannel ----------------------------------------------------------------------

template <class T>
uint8_t& EventChannel<T>::Add(EventReceiver<T>* receiver, uint8_t mask) {
    bool listed = false;
    for (EventReceiver<T>* existing : m_receivers) {
        if (existing == receiver) {
            listed = true;
            break;
        }
    }
    if (!listed) m_receivers.push_back(receiver);
    uint8_t& entry = m_masks[receiver];
    entry = mask;
    return entry;
}

template <class T>
void EventChannel<T>::Send(const T& event, uint8_t mask) {
    if (mask == 0) return;
    // A nested send of the same type gets its own snapshot; the outer one is still walked.
    std::vector<EventReceiver<T>*> nested;
    std::vector<EventReceiver<T>*>& snapshot = m_activeSnapshots.empty() ? m_snapshot : nested;
    snapshot.assign(m_receivers.begin(), m_receivers.end());
    m_activeSnapshots.push_back(&snapshot);
    struct PopOnExit {
        std::vector<std::vector<EventReceiver<T>*>*>& active;
        ~PopOnExit() { active.pop_back(); }
    } popOnExit{m_activeSnapshots};

    for (size_t i = 0; i < snapshot.size(); ++i) {
        EventReceiver<T>* receiver = snapshot[i];
        if (!receiver || receiver->GetEventsDisabled()) continue;
        const auto found = m_masks.find(receiver);
        if (found == m_masks.end() || (found->second & mask) == 0) continue;
        receiver->EventReceiver_OnEvent(event);
    }
}

template <class T>
void EventChannel<T>::Remove(const void* receiver) {
    m_receivers.remove_if([&](EventReceiver<T>* r) { return static_cast<const void*>(r) == receiver; });
    for (auto it = m_masks.begin(); it != m_masks.end();) {
        if (static_cast<const void*>(it->first) == receiver)
            it = m_masks.erase(it);
        else
            ++it;
    }
    for (auto* snapshot : m_activeSnapshots)
        for (auto& entry : *snapshot)
            if (static_cast<const void*>(entry) == receiver) entry = nullptr;
}

template <class T>
void EventChannel<T>::DetachAll() {
    for (EventReceiver<T>* receiver : m_receivers) receiver->m_eventManager = nullptr;
    m_receivers.clear();
    m_masks.clear();
}

// ---- EventManager ----------------------------------------------------------------------

template <class T>
EventChannel<T>& EventManager::GetChannel() {
    std::unique_ptr<IEventChannel>& slot = m_channels[EventTypeId<T>()];
    if (!slot) slot = std::make_unique<EventChannel<T>>();
    return static_cast<EventChannel<T>&>(*slot);
}

template <class T>
uint8_t& EventManager::AddReceiver(EventReceiver<T>* receiver, uint8_t mask) {
    if (!receiver) {
        Detail::ReportNullReceiver("AddReceiver");
        static thread_local uint8_t s_unusedMask;
        s_unusedMask = 0;
        return s_unusedMask;
    }
    uint8_t& entry = GetChannel<T>().Add(receiver, mask);
    receiver->m_eventManager = this;
    return entry;
}

template <class T>
void EventManager::SendEvent(const T& event, uint8_t mask) {
    GetChannel<T>().Send(event, mask);
}

template <class T>
void EventManager::RemoveReceiver(EventReceiver<T>* receiver) {
    EventChannel<T>& channel = GetChannel<T>();
    if (!receiver) return;
    channel.Remove(static_cast<const void*>(receiver));
    receiver->m_eventManager = this;  // its destructor removes it once more and finds nothing
}

}  // namespace KZ
