/*
 * Smooths the two depth components of a square ray grid with a sliding median, reading from a copy
 * and writing into the caller's list.
 */
#include "raycaster/raymedianfilter.h"

#include <algorithm>

namespace RayMedian {

void FilterSurfaces(std::vector<glm::vec3>& results, int w) {
    constexpr int k_side = 2 * k_radius + 1;
    // The window holds 23 * 23 = 529 values, so index 264 has 264 on either side.
    constexpr size_t k_middle = size_t(k_side * k_side) / 2;
    if (w < k_side || results.size() < size_t(w) * size_t(w)) return;
    // Filtering in place would feed medians already written into the windows of later rays.
    const std::vector<glm::vec3> source = results;
    std::vector<float> window(size_t(k_side) * k_side);
    for (int r = k_radius; r < w - k_radius; ++r) {
        for (int c = k_radius; c < w - k_radius; ++c) {
            glm::vec3& out = results[size_t(r) * w + c];
            for (int component = 0; component < 2; ++component) {
                // The window is refilled for each component because nth_element reorders it.
                size_t n = 0;
                for (int i = r - k_radius; i <= r + k_radius; ++i) {
                    const glm::vec3* row = &source[size_t(i) * w];
                    for (int j = c - k_radius; j <= c + k_radius; ++j) window[n++] = row[j][component];
                }
                // Selection is enough: only the middle element is wanted.
                std::nth_element(window.begin(), window.begin() + k_middle, window.end());
                out[component] = window[k_middle];
            }
        }
    }
}

}  // namespace RayMedian
