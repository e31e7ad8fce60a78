#pragma once
// The introduction's camera path: nine cuts and moves between the room scene's camera nodes.
#include <functional>
#include <string>

#include <glm/mat4x4.hpp>

class ITrack;

namespace KeyFrames {

// World matrix of the named scene node, or null when the scene has no such node.
using NodeMatrix = std::function<const glm::mat4*(const std::string& name)>;

// Adds a key frame of duration 0 for each of "Camera_000".."Camera_008" at its fixed time. A
// node the scene lacks is skipped (one log line says how many were found). Returns the count
// of key frames added.
int FillIntroSequence(ITrack& track, const NodeMatrix& nodeMatrix);

}  // namespace KeyFrames
