#pragma once
// What both hands' tools of one engine share (frame thread only): the grab-to-move drag and the
// phase of the crawling dashes. The toolchain manager owns it and hands it out through the tools'
// context, so two engines in one process keep their own; a tool built without a manager shares
// nothing (it has no drag and draws no crawling pointer).
#include <glm/vec3.hpp>

#include "toolchain/crawlingdashes.h"

// One hand drags the world at a time: which one, whether it runs, the world at its start.
struct GrabDrag {
    bool right = true;
    bool active = false;
    float rotation = 0.0f;
    glm::vec3 offset{0.0f};
};

struct SharedHandState {
    GrabDrag drag;
    CrawlingDashes dashes;
};
