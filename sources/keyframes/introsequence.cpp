#include "keyframes/introsequence.h"

#include <cstdio>

#include "kzframework/kzassert.h"
#include "keyframes/itrack.h"

namespace KeyFrames {

namespace {
// Pairs one millisecond apart are cuts: the camera jumps to the next node instead of flying.
constexpr int k_introTimes[9] = {0, 3000, 6000, 6001, 9000, 9001, 15000, 15001, 19000};
}  // namespace

int FillIntroSequence(ITrack& track, const NodeMatrix& nodeMatrix) {
    int added = 0;
    for (int i = 0; i < 9; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "Camera_%03d", i);
        const glm::mat4* matrix = nodeMatrix ? nodeMatrix(name) : nullptr;
        if (!matrix) continue;
        track.AddKeyFrame(k_introTimes[i], 0, *matrix);
        ++added;
    }
    if (added < 9)
        Print(LogWarning, "Key frames: the room scene has %d of the nine introduction cameras Camera_000..Camera_008",
              added);
    return added;
}

}  // namespace KeyFrames
