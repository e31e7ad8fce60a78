#pragma once
#include <string>
#include <vector>

#include <glm/vec3.hpp>

class ExecutionDriver;

namespace QvApp {

// `qvistor view PROJECT --paint X,Y,Z,R ... --unpaint X,Y,Z,R ...`: the desktop's mask brush.
// Each stroke paints (or erases) the current mask as the region tool's brush does, at a point
// of the project's coordinates with a radius in its units; the masks are kept with the project.
struct MaskPaintStroke {
    glm::vec3 point{0.0f};
    float radius = 0.0f;
    bool erase = false;
};

bool IsMaskPaintOption(const std::string& option);
// Adds "X,Y,Z,R" as a stroke; false, with the reason on stderr, for a malformed value.
bool AddMaskPaintOption(std::vector<MaskPaintStroke>& strokes, const std::string& option, const char* value);
// Paints the strokes into the open, streamed project in order, one per frame's draw, and runs
// frames until the last has been painted. False, said on stderr, when a stroke misses the volume.
bool PaintMaskStrokes(ExecutionDriver& driver, const std::vector<MaskPaintStroke>& strokes);

}  // namespace QvApp
