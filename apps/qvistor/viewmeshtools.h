#pragma once
// What the mesh tools left at the end of a controller run: the review state and each mesh's
// grade and markers, the selection and its label, the last mask request and the tag opacities.
class Core;

namespace QvApp {

void PrintMeshTools(Core& core);

}  // namespace QvApp
