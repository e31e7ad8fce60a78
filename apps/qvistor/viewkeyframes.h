#pragma once
// What the key-frame tool left after a scripted view: the time and, per key frame of the
// world-state track, its time, hold, recorded head position and project transformation.
class Core;

namespace QvApp {

void PrintKeyFrames(Core& core);

}  // namespace QvApp
