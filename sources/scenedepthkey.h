#pragma once
// The parts of a view's depth key that belong to the frame rather than to one drawer: the
// camera and target, the sky, and whether the menus leave the depth alone.
namespace KZ {
class Camera;
class DepthKey;
}  // namespace KZ
class Core;

namespace SceneDepth {

// Resets `key` and adds the camera's matrices, the viewport, the sample mode and the sky.
void Begin(KZ::DepthKey& key, const KZ::Camera& camera, bool multisample, bool thumbnail);
// True when the menus' GUI layers write no depth: the flat desktop menu (or none).
bool MenusLeaveDepth(Core& core);

}  // namespace SceneDepth
