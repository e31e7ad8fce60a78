#pragma once
// Checks made before the engine draws a project into a picture: the project opens as a
// valid one, and the picture fits what the OpenGL driver can render.
#include <string>

#include "kzframework/kzresult.h"

class ExecutionDriver;

namespace QvApp {

// The largest picture side the host program renders: an off-screen picture costs about
// twenty bytes a pixel in colour, depth and read-back buffers.
constexpr int k_maxPictureSide = 8192;

// Whether `path` names a project that opens read-only as a valid project with at least one
// frame: its pyramid height then, or the first reason it does not open.
KZ::Result<int> CheckProjectOpens(const std::string& path);
// Whether the current OpenGL context renders a picture of this size (its render-buffer,
// texture and viewport limits); the reason otherwise.
KZ::Status FitsTheGLLimits(int width, int height);

// Starts the engine with its window hidden, serving no IPC channel (one job and gone),
// started as for pictures only (no splash, no voice, programs built when drawn) and
// logging errors to stderr; empty when it started, else why not.
std::string StartHiddenEngine(ExecutionDriver& driver);

}  // namespace QvApp
