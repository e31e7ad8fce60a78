#pragma once
// Work shared out over short-lived threads by the steps that run after the last block: the
// weld, the normals and the transform of big meshes.
#include <cstddef>
#include <functional>

namespace MarchingCubes {

// The processors this process may run on (its affinity), at least 1.
size_t UsableThreads();

// Runs work(i) for i in 0 .. count - 1 on up to `threads` threads, the caller's among them,
// and returns once every item is done.
void ParallelFor(size_t count, size_t threads, const std::function<void(size_t)>& work);

}  // namespace MarchingCubes
