// Seats of mirror mode: the users of a seated round sit at the ten-chair conference table,
// facing the point the seats look at.
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "roommanager/roommanager.h"

namespace {

constexpr int k_tableChairs = 10;
constexpr int k_chairOfSeat[k_tableChairs] = {2, 8, 6, 9, 5, 7, 4, 0, 3, 1};
constexpr float k_pi = 3.14159265f;

struct Seat {
    int seat;
    glm::vec3 position;
    float angle;
};

Seat SeatOf(int slot, int localSlot, const RoomManager* room) {
    // The local user takes no seat of the others.
    const int s = slot > localSlot ? slot - 1 : slot;
    const glm::vec3 c = room ? GetSeatPosition(s, *room) : glm::vec3(0.0f);
    const float distance = std::sqrt((-0.9f - c.y) * (-0.9f - c.y) + c.x * c.x);
    const float q = distance > 0.0f ? -c.x / distance : 0.0f;
    const float angle = q * (s <= 4 ? 1.1780972f : -1.4137167f) + (s <= 5 ? k_pi : 0.0f);
    return {s, c, angle};
}

}  // namespace

glm::vec3 GetSeatPosition(int seat, const RoomManager& room) {
    if (room.GetChairCount() != k_tableChairs) return glm::vec3(0.0f);
    const int chair = seat >= 0 && seat < k_tableChairs ? k_chairOfSeat[seat] : 2;
    const std::vector<glm::mat4> chairs = room.GetChairTransforms();
    // The chairs are laid out in the next update: until then there is no seat to take.
    if (chair >= static_cast<int>(chairs.size())) return glm::vec3(0.0f);
    return glm::vec3(chairs[static_cast<size_t>(chair)][3]) + glm::vec3(0.0f, 0.0f, 1.1f);
}

glm::vec3 GetMirrorViewPoint() { return {0.0f, -0.9f, 1.3f}; }

void GetSeatTransform(glm::mat4& transform, int slot, int localSlot, const RoomManager* room) {
    const Seat seat = SeatOf(slot, localSlot, room);
    transform = glm::rotate(glm::mat4(1.0f), seat.angle, glm::vec3(0.0f, 0.0f, 1.0f)) * transform;
    transform[3] = glm::vec4(seat.position, 1.0f);
}

void GetSeatTransformForTool(glm::mat4& transform, int slot, int localSlot, const RoomManager* room) {
    const Seat seat = SeatOf(slot, localSlot, room);
    transform = glm::translate(glm::mat4(1.0f), seat.position) *
                glm::rotate(glm::mat4(1.0f), seat.angle, glm::vec3(0.0f, 0.0f, 1.0f)) * transform;
}
