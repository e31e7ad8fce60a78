#pragma once
// The median filter that smooths the entry and exit surfaces of a ray grid.
#include <vector>

#include <glm/vec3.hpp>

namespace RayMedian {

constexpr int k_radius = 11;  // a 23 x 23 window

// Replaces the first two components (entry and exit depth) of every ray of the w x w grid
// that lies at least k_radius rays from each edge with the median of its window, taken from
// the unfiltered values; the rays near the edges keep theirs. Grids narrower than the window
// and result lists shorter than w x w are left as they are.
void FilterSurfaces(std::vector<glm::vec3>& results, int w);

}  // namespace RayMedian
