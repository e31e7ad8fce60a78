#pragma once
// The users step of the frame: the other users of a shared room where their heads are.
#include <glm/vec3.hpp>

class Core;

namespace Users {

// For each other occupied slot (slot 0 too while a narration plays) whose head is at least
// 0.5 from `viewer` (any distance in mirror mode): the face glyph at its head transform,
// with emotion 5 while the user is inactive and the mouth opened by its voice level. Slots
// with an avatar model are drawn by the avatar manager.
void DrawOtherUsers(Core& core, const glm::vec3& viewer);

}  // namespace Users
