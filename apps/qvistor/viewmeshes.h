#pragma once
// What a scripted view leaves of the open project's meshes: each mesh with its visibility,
// highlight and box in the room, and the mesh corrector's mode on each hand.
class Core;

namespace QvApp {

void PrintMeshesAtTheEnd(Core& core);

}  // namespace QvApp
