/*
 * Keeps records, keyed by address and guarded by one mutex, of who owns an object and which object
 * was made over which. Getter results enter as marks that a delete check looks up by type.
 * NoteMadeOver links an object to its owner, and NoteDeleted on that owner turns the links into
 * orphans, which OrphanedFrom then reports. Addresses serve only as keys and are never followed.
 */
#include "bindings/enginehandles.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace QvBindings {
namespace {

// Counts entries of s_markOrder, stale ones included, so s_marks never holds more than 65536
// addresses.
constexpr size_t k_markWindow = 1 << 16;

struct Mark {
    std::vector<std::type_index> types;
    bool polymorphic = false;
    // Ties the mark to its own queue entry: if an address is marked as 5, erased and marked again
    // as 9, the expiry of entry 5 leaves mark 9 alone.
    uint64_t generation = 0;
};

struct MadeOver {
    const void* owner = nullptr;  // null once the owner went
    // Only the pointer is kept, so the text must outlive the record.
    const char* ownerName = "";
};

std::mutex s_mutex;
std::unordered_map<const void*, Mark> s_marks;
std::deque<std::pair<const void*, uint64_t>> s_markOrder;
uint64_t s_generation = 0;
std::unordered_set<const void*> s_hostKept;
std::unordered_map<const void*, MadeOver> s_madeOver;
// The reverse of s_madeOver, from owner to objects; it lists only objects whose owner is still
// there.
std::unordered_multimap<const void*, const void*> s_dependents;
// Orphaned objects: while there are none, no export looks anything up for its object.
std::atomic<size_t> s_orphans{0};

// Undoes what an entry left outside s_madeOver: a count for an orphan, a pair in s_dependents
// otherwise. The caller holds s_mutex and erases the entry itself.
void ForgetDependent(const void* handle, const MadeOver& entry) {
    if (!entry.owner) {
        s_orphans.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
    auto [first, last] = s_dependents.equal_range(entry.owner);
    for (auto it = first; it != last; ++it) {
        if (it->second == handle) {
            s_dependents.erase(it);
            return;
        }
    }
}

}  // namespace

void EngineHandles::NoteEngineOwned(const void* handle, const std::type_info& type, bool polymorphic) {
    if (!handle) return;
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_hostKept.count(handle)) return;
    auto [it, added] = s_marks.try_emplace(handle);
    Mark& mark = it->second;
    const std::type_index index(type);
    if (std::find(mark.types.begin(), mark.types.end(), index) == mark.types.end()) mark.types.push_back(index);
    mark.polymorphic = mark.polymorphic || polymorphic;
    // A repeated mark may add a type but keeps its place in the queue, so it expires by when it
    // was first noted.
    if (!added) return;
    mark.generation = ++s_generation;
    s_markOrder.emplace_back(handle, mark.generation);
    while (s_markOrder.size() > k_markWindow) {
        const auto [oldest, generation] = s_markOrder.front();
        s_markOrder.pop_front();
        const auto old = s_marks.find(oldest);
        if (old != s_marks.end() && old->second.generation == generation) s_marks.erase(old);
    }
}

void EngineHandles::NoteHostOwned(const void* handle) {
    if (!handle) return;
    std::lock_guard<std::mutex> lock(s_mutex);
    // The queue entry stays behind; its generation keeps it from expiring a later mark of this
    // address.
    s_marks.erase(handle);
    s_hostKept.erase(handle);
}

void EngineHandles::NoteHostKept(const void* handle) {
    if (!handle) return;
    std::lock_guard<std::mutex> lock(s_mutex);
    if (!s_marks.count(handle)) s_hostKept.insert(handle);
}

bool EngineHandles::IsEngineOwned(const void* handle, const std::type_info& type, bool polymorphic) {
    std::lock_guard<std::mutex> lock(s_mutex);
    const auto it = s_marks.find(handle);
    if (it == s_marks.end()) return false;
    const Mark& mark = it->second;
    // Base and derived classes of one hierarchy share the object's address.
    if (mark.polymorphic && polymorphic) return true;
    // Without polymorphism on both sides the exact type must match, because an object and its
    // first member can share an address.
    return std::find(mark.types.begin(), mark.types.end(), std::type_index(type)) != mark.types.end();
}

void EngineHandles::NoteMadeOver(const void* handle, const void* owner, const char* ownerName) {
    if (!handle || !owner) return;
    std::lock_guard<std::mutex> lock(s_mutex);
    if (const auto old = s_madeOver.find(handle); old != s_madeOver.end()) {
        // Made over another owner before (a second Init, say): this one counts.
        ForgetDependent(handle, old->second);
        // Erased only after ForgetDependent, which reads the entry through a reference.
        s_madeOver.erase(old);
    }
    s_madeOver.emplace(handle, MadeOver{owner, ownerName});
    s_dependents.emplace(owner, handle);
}

void EngineHandles::NoteDeleted(const void* handle) {
    if (!handle) return;
    std::lock_guard<std::mutex> lock(s_mutex);
    s_marks.erase(handle);
    s_hostKept.erase(handle);
    if (const auto own = s_madeOver.find(handle); own != s_madeOver.end()) {
        ForgetDependent(handle, own->second);
        s_madeOver.erase(own);
    }
    // With two objects made over this one, s_orphans rises by 2; each orphan's own delete later
    // takes 1 off.
    auto [first, last] = s_dependents.equal_range(handle);
    for (auto it = first; it != last; ++it) {
        const auto dependent = s_madeOver.find(it->second);
        if (dependent == s_madeOver.end() || !dependent->second.owner) continue;
        dependent->second.owner = nullptr;
        s_orphans.fetch_add(1, std::memory_order_relaxed);
    }
    s_dependents.erase(handle);
}

const char* EngineHandles::OrphanedFrom(const void* handle) {
    // The count is only a shortcut, so a relaxed read will do; the entry itself is read under the
    // mutex.
    if (s_orphans.load(std::memory_order_relaxed) == 0 || !handle) return nullptr;
    std::lock_guard<std::mutex> lock(s_mutex);
    const auto it = s_madeOver.find(handle);
    return it != s_madeOver.end() && !it->second.owner ? it->second.ownerName : nullptr;
}

void EngineHandles::ClearForTest() {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_marks.clear();
    s_markOrder.clear();
    s_hostKept.clear();
    s_madeOver.clear();
    s_dependents.clear();
    s_orphans.store(0);
}

}  // namespace QvBindings
