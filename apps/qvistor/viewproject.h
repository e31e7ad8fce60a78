#pragma once
#include <optional>
#include <string>

#include <glm/vec3.hpp>

#include "kzframework/kzstatus.h"

class ExecutionDriver;

namespace QvApp {

// The steps below print nothing when they fail: the command that runs them ends with the
// status they answer (CommandFailed), so each reason is said once.

// Opens the project in the running engine; a failure when the path is no project or the
// project does not open.
[[nodiscard]] KZ::Status OpenProjectForView(ExecutionDriver& driver, const std::string& project,
                                            const std::string& attached = "");
// Sets the key-frame time of the open project's animation and applies its tracks there (the
// project then takes the blended placement in the next frame). A failure without a key-frame
// manager.
[[nodiscard]] KZ::Status ApplyKeyFrameTime(ExecutionDriver& driver, int milliseconds);
// How long a picture waits without a block (or the project) arriving before it is given up on.
constexpr int k_streamStallSeconds = 60;
// Once the open project has streamed every block it asks for (or after `stallSeconds` without
// progress), reads
// the window's own picture back and writes it as a PNG file. Manual mode: runs the frames
// itself. With `printProjection` it then prints "Project to clip:" and the 16 numbers
// (column by column) of the matrix that takes the project's physical coordinates to the
// picture's clip space. With `click`, a pointer clicks at that project point first (the
// interactive object there is hovered, grabbed and released) and the project's geometry is
// drawn again after it. A failure says why no picture was written.
[[nodiscard]] KZ::Status ScreenshotWhenStreamed(ExecutionDriver& driver, const std::string& path,
                                                bool printProjection = false,
                                                std::optional<glm::vec3> click = std::nullopt,
                                                bool needsProject = false, int stallSeconds = k_streamStallSeconds);
// Runs frames until the open project has streamed every block and mesh it asks for and its
// first window is served (or `stallSeconds` passed without progress). A failure when the window
// closed or the time ran out. Manual mode.
// With `needsProject` a session without a project is not done: it waits for one to be opened
// (over the IPC channel) within the same deadline.
[[nodiscard]] KZ::Status StreamProject(ExecutionDriver& driver, bool needsProject = false,
                                       int stallSeconds = k_streamStallSeconds);
// After a frame of the viewer: once the open project has streamed, a project whose library
// entry has no picture yet takes one from the next drawn frame (once per call site's flag).
void TakeLibraryThumbnailWhenStreamed(ExecutionDriver& driver, bool& taken);
// Runs frames until the window closes (or `frames` ran, 0 for no limit); each release of F12
// writes the window's picture as PREFIX-N.png (N from 0) and prints "Wrote PATH", with
// `printProjection` also the matrices it was drawn with. Manual mode. A failure when a picture
// could not be written. `inRoom`: joined to a room, whose other engines share the processor:
// at most 60 frames a second.
[[nodiscard]] KZ::Status RunWithScreenshotKey(ExecutionDriver& driver, const std::string& prefix, int frames,
                                              bool printProjection = false, bool inRoom = false);
// The window's picture as it shows: the frame drawn once more and written as a PNG file at
// `path` ("Wrote PATH (W x H)" on the output); a failure when the file could not be written.
[[nodiscard]] KZ::Status WriteWindowPicture(ExecutionDriver& driver, const std::string& path);

}  // namespace QvApp
