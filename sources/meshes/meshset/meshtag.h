#pragma once
// A tag of the project's meshes as the mesh review sees it: its name, whether it has been
// reviewed (0 not yet) and how long it has been under review.
#include <cstdint>
#include <string>

struct MeshTag {
    std::string name;
    int32_t reviewState = 0;
    float reviewTime = 0.0f;
};
