/*
 * Finds where a placed fragment falls in the voxel grid and samples it there. A placement that is
 * a pure shift by whole voxels is told apart first, since it needs no sampling. For others the
 * forward matrix gives a box of candidate voxels, and the inverse matrix then leads from each
 * target voxel back into the fragment. The box may include voxels the fragment misses, because the
 * resampler tests each voxel centre itself. Nothing is kept between calls.
 */
#include "storage/conversiondriver/fragmentgeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/common.hpp>

namespace Conversion {

bool IsWholeVoxelTranslation(const glm::mat4& m) {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            if (m[c][r] != (c == r ? 1.0f : 0.0f)) return false;
    if (m[3][3] != 1.0f) return false;
    // The limit of 1e9 keeps a later conversion of the shift to int in range.
    for (int r = 0; r < 3; ++r)
        if (!std::isfinite(m[3][r]) || m[3][r] != std::floor(m[3][r]) || std::fabs(m[3][r]) > 1e9f) return false;
    return true;
}

VoxelBox FragmentBounds(const glm::mat4& transform, const glm::ivec3& size, const glm::ivec3& extent) {
    glm::dvec3 low(1e300), high(-1e300);
    for (int i = 0; i < 8; ++i) {
        const glm::vec4 corner((i & 1) ? float(size.x) : 0.0f, (i & 2) ? float(size.y) : 0.0f,
                               (i & 4) ? float(size.z) : 0.0f, 1.0f);
        glm::vec4 p = transform * corner;
        if (p.w != 1.0f && p.w != 0.0f) p /= p.w;
        const glm::dvec3 q(p);
        low = glm::min(low, q);
        high = glm::max(high, q);
    }
    VoxelBox box;
    for (int a = 0; a < 3; ++a) {
        // Outside the clamp range NaN and huge values both end on the border.
        const double lo = std::isfinite(low[a]) ? std::floor(low[a]) : 0.0;
        const double hi = std::isfinite(high[a]) ? std::ceil(high[a]) : 0.0;
        // With an extent of 64, corners from -3.5 to 10.2 become -4 and 11, then 0 and 11 after
        // clamping, so voxels 0 to 10 are covered.
        box.m_min[a] = int(std::clamp(lo, 0.0, double(extent[a])));
        box.m_max[a] = int(std::clamp(hi, 0.0, double(extent[a])));
    }
    return box;
}

void ResampleFragment(Raster& target, const glm::ivec3& origin, const glm::ivec3& from, const glm::ivec3& to,
                      const Raster& fragment, const glm::mat4& inverse) {
    const glm::ivec3 lo = glm::max(from, glm::ivec3(0));
    const glm::ivec3 hi = glm::min(to, target.GetSize());
    const glm::dvec3 source(fragment.GetSize());
    const size_t V = target.GetBytesPerVoxel();
    if (V == 0 || V != fragment.GetBytesPerVoxel()) return;
    const glm::dmat4 m(inverse);
    const bool affine = m[0][3] == 0.0 && m[1][3] == 0.0 && m[2][3] == 0.0 && m[3][3] == 1.0;
    const glm::dvec3 stepX(m[0]);
    for (int z = lo.z; z < hi.z; ++z) {
        for (int y = lo.y; y < hi.y; ++y) {
            unsigned char* line = target.GetScanLinePtr(y, z);
            // Voxel centres, so that a quarter turn maps voxels onto voxels and rounding
            // noise of the matrix does not move a sample across a voxel border.
            const glm::dvec4 start(double(origin.x + lo.x) + 0.5, double(origin.y + y) + 0.5,
                                   double(origin.z + z) + 0.5, 1.0);
            const glm::dvec4 first = m * start;
            for (int x = lo.x; x < hi.x; ++x) {
                glm::dvec3 c;
                if (affine) {
                    // Without a projective part, one step in x adds the first matrix column, so
                    // the full product is needed once per row. Multiplying by the distance,
                    // instead of adding up steps, keeps rounding errors from accumulating.
                    c = glm::dvec3(first) + double(x - lo.x) * stepX;
                } else {
                    const glm::dvec4 q = m * (start + glm::dvec4(double(x - lo.x), 0.0, 0.0, 0.0));
                    if (q.w == 0.0) continue;
                    c = glm::dvec3(q) / q.w;
                }
                // Negating the whole condition makes a NaN coordinate fail it too. The test must
                // come before the int casts, which truncate towards zero and would turn -0.4 into
                // voxel 0.
                if (!(c.x >= 0.0 && c.y >= 0.0 && c.z >= 0.0 && c.x < source.x && c.y < source.y && c.z < source.z))
                    continue;
                std::memcpy(line + V * size_t(x), fragment.GetScanLinePtr(int(c.y), int(c.z)) + V * size_t(int(c.x)), V);
            }
        }
    }
}

}  // namespace Conversion
