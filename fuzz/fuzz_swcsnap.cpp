// The skeleton tool's snap analysis over arbitrary slices: the input's bytes tiled over the
// 512 x 512 image (its first byte widens the rows). The centre always lies in the image; the
// radius is not a number (no ring has a level) or lies between 0 and the image's diagonal;
// analysing the same slice again gives the same answer (the tables kept between calls).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "toolchain/components/swctool/swcsnap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static SnapAnalysis s_analysis;
    static std::vector<uint8_t> s_image;
    const size_t stride = SnapAnalysis::k_side + data[0] % 8;
    s_image.assign(stride * SnapAnalysis::k_side, 0);
    const size_t used = size - 1;
    for (size_t i = 0; used > 0 && i < s_image.size(); ++i) s_image[i] = data[1 + i % used];
    const SnapResult a = s_analysis.Analyse(s_image.data(), stride);
    if (a.column < 0 || a.column >= SnapAnalysis::k_side || a.row < 0 || a.row >= SnapAnalysis::k_side) std::abort();
    if (std::isfinite(a.radius) && !(a.radius >= 0.0f && a.radius <= 724.0f)) std::abort();
    if (std::isinf(a.radius)) std::abort();
    const SnapResult b = s_analysis.Analyse(s_image.data(), stride);
    const bool same = a.column == b.column && a.row == b.row &&
                      (a.radius == b.radius || (std::isnan(a.radius) && std::isnan(b.radius)));
    if (!same) std::abort();
    return 0;
}
