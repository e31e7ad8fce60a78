#pragma once

namespace QvApp {

// `qvistor create-meshes PROJECT [--by-intensity] [--components] [--roi X0,Y0,Z0,X1,Y1,Z1]`.
int CreateMeshes(int argc, char** argv);

}  // namespace QvApp
