#pragma once
// What the recording tools left after a scripted view: the key-frame time and, per key frame of
// the world-state track, its time, hold, recorded head position and project transformation;
// the key-frame display; the rows of the right hand's narrator or voice recorder panel.
class Core;

namespace QvApp {

void PrintKeyFrames(Core& core);

}  // namespace QvApp
