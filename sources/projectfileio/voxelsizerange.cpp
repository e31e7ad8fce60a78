/*
 * Decides whether a volume's voxel size can be drawn, checking the components one by one before
 * their ratio.
 */
#include "projectfileio/voxelsizerange.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ProjectIO {

bool IsDrawableVoxelSize(const glm::vec3& size, std::string* why) {
    char text[256];
    for (int a = 0; a < 3; ++a) {
        // Zero, negative and NaN components fail here, so the division below has a positive
        // divisor.
        if (std::isfinite(size[a]) && size[a] >= k_minVoxelSize && size[a] <= k_maxVoxelSize) continue;
        if (why) {
            std::snprintf(text, sizeof(text), "%g is outside the drawable range of %g to %g", double(size[a]),
                          double(k_minVoxelSize), double(k_maxVoxelSize));
            *why = text;
        }
        return false;
    }
    const float smallest = std::min({size.x, size.y, size.z});
    const float largest = std::max({size.x, size.y, size.z});
    // Sizes 1 x 1 x 200000 pass the range check, but their ratio of 200000 exceeds 100000 and is
    // refused.
    if (largest / smallest <= k_maxVoxelAnisotropy) return true;
    if (why) {
        std::snprintf(text, sizeof(text), "%g x %g x %g differ by more than %g times", double(size.x), double(size.y),
                      double(size.z), double(k_maxVoxelAnisotropy));
        *why = text;
    }
    return false;
}

}  // namespace ProjectIO
