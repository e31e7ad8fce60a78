#pragma once
// The users step of the frame: the other users of a shared room where their heads are.
struct SessionObjects;
namespace KZ {
class Camera;
}

namespace Users {

// For each other occupied slot (slot 0 too while a narration plays) whose head is at least
// 0.5 from the camera (any distance in mirror mode): its avatar model, or the face glyph until
// it has one, at its head transform, with emotion 5 while the user is inactive and the mouth
// opened by its voice level.
void DrawOtherUsers(const SessionObjects& objects, const KZ::Camera& camera);
// The local user's own avatar where the drone camera shows it.
void DrawLocalAvatar(const SessionObjects& objects, const KZ::Camera& camera);
// Whether either of the two may draw anything this frame (a shared room or a narration
// playing, or the drone camera showing the local avatar).
bool MayDraw(const SessionObjects& objects);

}  // namespace Users
