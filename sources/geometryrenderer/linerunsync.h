#pragma once
// What the box, dashed-line and cast-box drawing tells about each run before it is ended,
// so that a shared session can copy the run. The multiplayer side implements it
// (UserGeometrySync); this library stays below it.
class LineRunSync {
public:
    virtual ~LineRunSync() = default;
    // Runs while the run's vertices are still pending in the renderer.
    virtual void EndLines() = 0;
    // Cylinder and sphere runs; drawing that shares only lines ignores them.
    virtual void EndCylinders() {}
    virtual void EndSpheres() {}
};

// Runs drawn for this user only: nothing is shared.
class UnsharedLineRuns : public LineRunSync {
public:
    void EndLines() override {}
};
