#pragma once
// The next captured frame of the view written as a PNG file.
#include <filesystem>
#include <functional>

#include <glm/vec2.hpp>

class CaptureManager;

// Asks the capture manager for the next off-screen frame of `size` pixels in thumbnail
// mode (the project framed), resamples it to that size and writes it to `path` (below the
// documents folder unless absolute) from a background task; `done` hears whether it was
// written, on the writing thread.
void RequestPngSnapshot(CaptureManager& capture, glm::ivec2 size, const std::filesystem::path& path,
                        std::function<void(bool)> done = {});
