#include "interactiveobject/objectscene.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "interactiveobject/interactiveobject.h"

// Objects leaving the registry are released after the lock is given back: an object's last
// release runs its destructor and its callbacks' captures, which may well reach the registry
// again (an owner removing its other objects) and must not find the mutex held.

ObjectScene::~ObjectScene() = default;

void ObjectScene::Add(ObjectPtr object, const std::string& group) {
    if (!object) return;  // an empty entry could never be hit, only dereferenced
    std::lock_guard<std::mutex> lock(m_mutex);
    m_groups[group].push_back(std::move(object));
}

void ObjectScene::AddAll(std::vector<ObjectPtr> objects, const std::string& group) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<ObjectPtr>& list = m_groups[group];
    for (ObjectPtr& object : objects)
        if (object) list.push_back(std::move(object));
}

bool ObjectScene::Remove(ObjectPtr object, const std::string& group) {
    ObjectPtr released;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_groups.find(group);
    if (found == m_groups.end()) return false;
    std::vector<ObjectPtr>& list = found->second;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] != object) continue;
        released = std::move(list[i]);
        list[i] = std::move(list.back());
        list.pop_back();
        return true;
    }
    return false;
}

void ObjectScene::ClearGroup(const std::string& group) {
    std::vector<ObjectPtr> released;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_groups.find(group);
    if (found != m_groups.end()) released.swap(found->second);
}

ObjectScene::ObjectPtr ObjectScene::GetClosestObject(const glm::vec3& point, float tolerance) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ObjectPtr best;
    float bestDistance = 1000000.0f;
    int32_t bestPriority = 0;
    for (const auto& [name, list] : m_groups) {
        for (const ObjectPtr& object : list) {
            if (!object->m_enabled || !object->HitTest(point, tolerance)) continue;
            const float d = glm::distance(point, object->m_position);
            if (d < bestDistance || object->m_priority > bestPriority) {
                best = object;
                bestDistance = d;
                bestPriority = object->m_priority;
            }
        }
    }
    return best;
}

void ObjectScene::Update() {
    std::vector<ObjectPtr> released;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The registry's own references to each object: an object entered twice (two groups, or
    // twice in one) is held twice by the registry alone and must still go once its owner
    // drops it. The counts are taken under the lock, so no entry can appear or vanish while
    // they are compared. A use count above the registry's share is an outside holder; the
    // count can only rise through a copy from an outside holder or from an entry, and the
    // entries are locked here.
    m_entryCounts.clear();
    for (const auto& [name, list] : m_groups)
        for (const ObjectPtr& object : list) m_entryCounts.push_back(object.get());
    std::sort(m_entryCounts.begin(), m_entryCounts.end());
    auto entries = [this](const InteractiveObject* object) {
        const auto [first, last] = std::equal_range(m_entryCounts.begin(), m_entryCounts.end(), object);
        return long(last - first);
    };
    for (auto& [name, list] : m_groups) {
        for (size_t i = 0; i < list.size();) {
            // Entries dropped earlier in this pass still hold their reference in `released`,
            // so the registry's share stays the full entry count.
            if (list[i].use_count() > entries(list[i].get())) {
                ++i;
                continue;
            }
            released.push_back(std::move(list[i]));
            list[i] = std::move(list.back());
            list.pop_back();
        }
    }
}

size_t ObjectScene::GetGroupSize(const std::string& group) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_groups.find(group);
    return found == m_groups.end() ? 0 : found->second.size();
}
