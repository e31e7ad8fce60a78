#pragma once
#include <string>

class ExecutionDriver;

namespace QvApp {

// Opens the project in the running engine; false (with the message on stderr) when the path
// is no project or the project does not open.
bool OpenProjectForView(ExecutionDriver& driver, const std::string& project);
// Once the open project has streamed every block it asks for (or after 60 seconds), reads
// the window's own picture back and writes it as a PNG file. Manual mode: runs the frames
// itself. False with the reason on stderr.
// Sets the key-frame time of the open project's animation and applies its tracks there (the
// project then takes the blended placement in the next frame). False, said on stderr, without
// a key-frame manager.
bool ApplyKeyFrameTime(ExecutionDriver& driver, int milliseconds);
bool ScreenshotWhenStreamed(ExecutionDriver& driver, const std::string& path);
// Runs frames until the window closes (or `frames` ran, 0 for no limit); each release of F12
// writes the window's picture as PREFIX-N.png (N from 0) and prints "Wrote PATH". Manual
// mode. False when a picture could not be written.
bool RunWithScreenshotKey(ExecutionDriver& driver, const std::string& prefix, int frames);

}  // namespace QvApp
