#pragma once
// What keeps copies of a project's blocks for drawing (the volume renderer's block cache):
// told to drop them when blocks of the project it shows were rewritten. Called on the frame
// thread.
class RenderedBlockCache {
public:
    virtual ~RenderedBlockCache() = default;
    virtual void ClearCache() = 0;
};
