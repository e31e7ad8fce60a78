#pragma once
// The registry in which owners publish their interactive objects under a group name. Every
// operation takes the registry's mutex, so owners on other threads may add and remove while
// the frame thread queries. An entry holds one reference; the registry drops entries whose
// object nobody else holds any more (Update).
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

class InteractiveObject;

class ObjectScene {
public:
    using ObjectPtr = std::shared_ptr<InteractiveObject>;

    ObjectScene() = default;
    ~ObjectScene();
    ObjectScene(const ObjectScene&) = delete;
    ObjectScene& operator=(const ObjectScene&) = delete;

    // Appends the object, creating the group when it is new. An object may stand in several
    // groups or several times in one group.
    void Add(ObjectPtr object, const std::string& group);
    void AddAll(std::vector<ObjectPtr> objects, const std::string& group);
    // Removes the first entry that is this object (the group's last entry takes its place).
    // False when the group or the object is not there.
    bool Remove(ObjectPtr object, const std::string& group);
    // Empties the group's list; the group stays registered.
    void ClearGroup(const std::string& group);
    // The enabled object hit at the point that is nearest or has a higher priority; empty
    // when nothing is hit.
    ObjectPtr GetClosestObject(const glm::vec3& point, float tolerance);
    // Removes every object that no holder other than the registry references.
    void Update();

    // Number of entries in the group (0 for an unknown group).
    size_t GetGroupSize(const std::string& group) const;

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, std::vector<ObjectPtr>> m_groups;
    // Every entry's object, sorted, kept between updates so that counting them allocates
    // nothing once the registry stops growing.
    std::vector<const InteractiveObject*> m_entryCounts;
};
