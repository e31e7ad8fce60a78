#pragma once
// What the box and dashed-line drawing tells about each line run before it is ended, so
// that a shared session can copy the run. The multiplayer side implements it
// (UserGeometrySync); this library stays below it.
class LineRunSync {
public:
    virtual ~LineRunSync() = default;
    // Runs while the run's vertices are still pending in the renderer.
    virtual void EndLines() = 0;
};
