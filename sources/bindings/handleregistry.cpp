#include "bindings/handleregistry.h"

#include <deque>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>

namespace QvBindings {
namespace {

struct Entry {
    std::type_index type;
    bool polymorphic;
};

// The deleted handles remembered: a bounded window, so that a long session's memory stays
// flat; an address the allocator hands out again is adopted anew and leaves the window.
constexpr size_t k_deletedWindow = 1 << 16;

std::mutex s_mutex;
std::unordered_map<const void*, Entry> s_live;
std::unordered_set<const void*> s_deleted;
std::deque<const void*> s_deletedOrder;
// Member addresses with their types, in a bounded window as the deleted handles.
std::unordered_map<const void*, std::unordered_set<std::type_index>> s_views;
std::deque<const void*> s_viewOrder;

}  // namespace

void HandleRegistry::Adopt(const void* handle, const std::type_info& type, bool polymorphic) {
    if (!handle) return;
    std::lock_guard<std::mutex> lock(s_mutex);
    s_deleted.erase(handle);
    // Views noted at this address were of an object that is gone: the new one starts with none.
    s_views.erase(handle);
    s_live.insert_or_assign(handle, Entry{std::type_index(type), polymorphic});
}

void HandleRegistry::Release(const void* handle) {
    if (!handle) return;
    std::lock_guard<std::mutex> lock(s_mutex);
    // Every handle given to a delete export was the host's, recorded or not.
    s_live.erase(handle);
    s_views.erase(handle);
    if (s_deleted.insert(handle).second) s_deletedOrder.push_back(handle);
    while (s_deletedOrder.size() > k_deletedWindow) {
        s_deleted.erase(s_deletedOrder.front());
        s_deletedOrder.pop_front();
    }
}

void HandleRegistry::NoteView(const void* handle, const std::type_info& type) {
    if (!handle) return;
    std::lock_guard<std::mutex> lock(s_mutex);
    auto [it, added] = s_views.try_emplace(handle);
    it->second.insert(std::type_index(type));
    if (added) s_viewOrder.push_back(handle);
    while (s_viewOrder.size() > k_deletedWindow) {
        s_views.erase(s_viewOrder.front());
        s_viewOrder.pop_front();
    }
}

HandleRegistry::Verdict HandleRegistry::Check(const void* handle, const std::type_info& type, bool polymorphic) {
    std::lock_guard<std::mutex> lock(s_mutex);
    auto it = s_live.find(handle);
    if (it == s_live.end()) return s_deleted.count(handle) ? Verdict::Deleted : Verdict::Unknown;
    if (it->second.type == std::type_index(type)) return Verdict::Live;
    const auto view = s_views.find(handle);
    if (view != s_views.end() && view->second.count(std::type_index(type))) return Verdict::Live;
    // A base and a derived class of one hierarchy cannot be told apart here without the
    // object's own type data; two polymorphic types pass, any other mismatch is foreign.
    return it->second.polymorphic && polymorphic ? Verdict::Live : Verdict::Foreign;
}

void HandleRegistry::ClearForTest() {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_live.clear();
    s_deleted.clear();
    s_deletedOrder.clear();
    s_views.clear();
    s_viewOrder.clear();
}

}  // namespace QvBindings
