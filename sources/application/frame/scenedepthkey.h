#pragma once
// The parts of a view's depth key that belong to the frame rather than to one drawer: the
// camera and target, the sky, and whether the menus leave the depth alone.
namespace KZ {
class Camera;
class DepthKey;
}  // namespace KZ
struct SessionObjects;

namespace SceneDepth {

// Resets `key` and adds the camera's matrices, the viewport, the sample mode and the sky.
void Begin(KZ::DepthKey& key, const KZ::Camera& camera, bool multisample, bool thumbnail);
// True when the menus' GUI layers write no depth: the flat desktop menu (or none).
bool MenusLeaveDepth(const SessionObjects& objects);
// Whether the frame covers an open menu in the depth, so that the volume stays behind it:
// a menu is open and the view is not a capture's.
bool MenuCovers(const SessionObjects& objects, bool captureView);
// Adds what the menus' GUI layers leave in the depth: the headset bands' picture pass, which
// the key cannot describe, and with `cover` the open menu's cover (its views' pictures).
void AddMenus(KZ::DepthKey& key, const SessionObjects& objects, bool cover);

}  // namespace SceneDepth
