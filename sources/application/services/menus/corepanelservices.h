#pragma once
// The panels of the session (tablet, confirmation prompt, flip menu, wristwatch) as Core
// builds, updates and draws them.
#include "panels/flipmenu.h"
#include "panels/panelscene.h"
#include "panels/tablet.h"

namespace KZ {
class Camera;
class Model;
}  // namespace KZ
class Core;
class OpenProjects;
struct SessionObjects;

PanelScene MakePanelScene(Core& core);
FlipMenu::Services MakeFlipMenuServices(Core& core);
Tablet::Services MakeTabletServices(Core& core);
bool IsTabletShown(const Tablet* tablet);
// Shows the tablet in front of the user's head (with fresh statistics of the current
// project) or hides it.
void ShowTablet(Tablet* tablet, const OpenProjects& projects, const KZ::Camera* camera, bool shown);
// After the tools placed the watch on the wrist: the watch's time, the flip menu, the prompt.
void UpdatePanels(const SessionObjects& objects, float seconds);
// The panels' models in the current view; the watch and the flip menu only in the headset.
void DrawPanels(const SessionObjects& objects, KZ::Model& model, const KZ::Camera& camera);
