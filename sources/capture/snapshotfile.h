#pragma once
// Pictures written as PNG files: one encoded raster, or the next captured frame of the view.
#include <filesystem>
#include <functional>

#include <glm/vec2.hpp>

#include "kzframework/kzfilesystem/kzfilesystem.h"

class CaptureManager;
class Raster;

// Encodes a 2-D 8-bit raster as PNG and writes it under a temporary name, renamed over
// `path` (below `location` unless absolute). With `background` the work runs as the next
// task of the task manager and the result only says it was queued; false (logged) when
// the picture cannot be encoded or written.
bool WritePngFile(const Raster& image, const std::filesystem::path& path, KZ::Location::Type location, bool background);

// Asks the capture manager for the next off-screen frame of `size` pixels in thumbnail
// mode (the project framed), resamples it to that size and writes it to `path` from a
// background task; `done` hears whether it was written, on the writing thread.
void RequestPngSnapshot(CaptureManager& capture, glm::ivec2 size, const std::filesystem::path& path,
                        std::function<void(bool)> done = {});
