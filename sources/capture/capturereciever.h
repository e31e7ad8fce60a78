#pragma once
// Whatever takes rendered frames and audio from the capture manager: a picture, a thumbnail,
// a video or the drone camera's view. The name is spelled as the rest of the system spells
// it. Held by shared pointer; frame thread only.
#include <glm/vec2.hpp>

class Raster;

class CaptureReciever {
public:
    virtual ~CaptureReciever() = default;
    // Once per application frame while installed and not done.
    virtual void Update(float seconds) = 0;
    // One captured frame; an invalid raster means this time step produced no picture.
    virtual void PushFrame(Raster frame) = 0;
    // 16-bit signed mono samples at 12,000 per second, `bytes` bytes of them.
    virtual void PushAudioBuffer(const void* samples, int bytes) {}
    virtual bool IsFrameNeeded() const = 0;
    // The receiver has all it wants: the capture manager removes it.
    virtual bool IsDone() const = 0;
    // True: frames are rendered off screen before the window; false: the window's own
    // picture after it is drawn.
    virtual bool IsOffscreen() const = 0;
    virtual glm::ivec2 GetSize() const = 0;
    // RGBA8 frames instead of RGB8.
    virtual bool IsAlphaNeeded() const = 0;
    // Seconds from the start of the capture of the next frame; -1 without a clock.
    virtual float GetNextFrameTime() const = 0;
    virtual void SetEndTime(int seconds) {}
    // Vertical field of view of the off-screen render, in degrees.
    virtual float GetFOV() const { return 60.0f; }
};
