#pragma once
// The thread that runs the engine's frames and owns its OpenGL context: the host's thread
// after a manual start, the driver's worker in the asynchronous modes. Calls that draw or
// read OpenGL state from any other thread would act on no context, or race the frame.
#include <thread>

namespace FrameThread {
// The calling thread runs the frames from now on.
void Claim();
// No thread runs frames any longer (only the claiming thread's driver lets go).
void Release(std::thread::id owner);
bool IsCurrent();
bool Exists();
}  // namespace FrameThread
