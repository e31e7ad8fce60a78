#pragma once
// What renders the frames a capture asks for: the application, handed to the capture
// manager's two hooks of every drawn frame. Frame thread, with the window's context current.
#include <glm/vec2.hpp>

class Raster;

class CaptureSource {
public:
    virtual ~CaptureSource() = default;
    // One view of the scene, `size` pixels with a vertical field of view in degrees; rows
    // bottom first, RGB8 (RGBA8 with alpha).
    virtual Raster OffScreenRender(glm::ivec2 size, bool withAlpha, float fieldOfView) = 0;
    // A top-and-bottom stereo panorama `size.x` pixels wide.
    virtual Raster OffScreenRenderStereoVR(glm::ivec2 size, bool withAlpha) = 0;
    // The window's picture as drawn this frame, before the swap: its lower-left `size`.
    virtual Raster GrabOnScreenFrame(glm::ivec2 size, bool withAlpha) = 0;
};
