#include "pointannotations/autocounting/tilefilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include <glm/common.hpp>
#include <glm/gtc/packing.hpp>

#include "voxels/raster.h"

namespace AutoCount {

namespace {

constexpr float k_far = 1.0e20f;

// How the GPU samples one channel of a voxel type: 8- and 16-bit integers normalised, 32-bit
// integers through a 16-bit normalised texel, floats as they are. A single-channel type
// answers its value on channels 0 to 2 (its texture's swizzle); a missing channel is 0.
struct ChannelReader {
    enum class Kind { U8, U16, U32, F32, F16 } kind = Kind::U8;
    int channels = 1;
    int channel = 0;
    bool zero = false;

    ChannelReader(Raster::DataType type, int wanted) {
        // R, RG, RGB and RGBA of 8, 16 and 32 bits, then of floats and of halves.
        const int index = int(type);
        kind = index < 12 ? Kind(index % 3) : index < 16 ? Kind::F32 : Kind::F16;
        channels = index < 12 ? index / 3 + 1 : (index - 12) % 4 + 1;
        channel = channels == 1 && wanted < 3 ? 0 : wanted;
        zero = channel >= channels;
    }

    // The steps of the sample type's range that a threshold is compared at: a sample is
    // object or background at its own precision, not rounded to 8 bits (a background of 200
    // in 16 bits is 0.78 of an 8-bit step, and would round up to the lowest threshold's
    // step). 0 for floats, compared as they are.
    float Steps() const {
        switch (kind) {
            case Kind::U8:
                return 255.0f;
            case Kind::U16:
            case Kind::U32:
                return 65535.0f;
            default:
                return 0.0f;
        }
    }

    // The channel of voxels 0 .. count - 1 from `row` on, normalised, into `to`.
    void ReadRow(const unsigned char* row, int count, float* to) const {
        if (zero) {
            std::fill(to, to + count, 0.0f);
            return;
        }
        switch (kind) {
            case Kind::U8:
                for (int x = 0; x < count; ++x) to[x] = float(row[x * channels + channel]) * (1.0f / 255.0f);
                break;
            case Kind::U16: {
                const auto* p = reinterpret_cast<const uint16_t*>(row);
                for (int x = 0; x < count; ++x) to[x] = float(p[x * channels + channel]) * (1.0f / 65535.0f);
                break;
            }
            case Kind::U32: {
                const auto* p = reinterpret_cast<const uint32_t*>(row);
                for (int x = 0; x < count; ++x)
                    to[x] = float(std::nearbyint(double(p[x * channels + channel]) / 4294967295.0 * 65535.0)) /
                            65535.0f;
                break;
            }
            case Kind::F32: {
                const auto* p = reinterpret_cast<const float*>(row);
                for (int x = 0; x < count; ++x) to[x] = p[x * channels + channel];
                break;
            }
            case Kind::F16: {
                const auto* p = reinterpret_cast<const uint16_t*>(row);
                for (int x = 0; x < count; ++x) to[x] = glm::unpackHalf1x16(p[x * channels + channel]);
                break;
            }
        }
    }
};

// One axis's lower envelope of parabolas w (q - p)^2 + f(p): the squared distances of a line
// (Felzenszwalb and Huttenlocher), in place in `f`. `base` is the line's first position on its
// whole line: positions enter the arithmetic as they would there, so a part of a line gives
// the same values as the whole.
void DistanceLine(float* f, int n, float w, TileBuffers& b, int base) {
    float* g = b.line.Get(size_t(n));
    std::copy(f, f + n, g);
    int* v = b.parabolas.Get(size_t(n));
    float* z = b.envelope.Get(size_t(n) + 1);
    int k = -1;
    for (int q = 0; q < n; ++q) {
        if (g[q] >= k_far) continue;
        const float fq = float(q + base);
        float s = -k_far;
        while (k >= 0) {
            const int p = v[k];
            const float fp = float(p + base);
            s = ((g[q] + w * fq * fq) - (g[p] + w * fp * fp)) / (2.0f * w * float(q - p));
            if (s > z[k]) break;
            --k;
        }
        ++k;
        v[k] = q;
        z[k] = k == 0 ? -k_far : s;
        z[k + 1] = k_far;
    }
    if (k < 0) return;  // no background on this line: everything stays far
    int j = 0;
    for (int q = 0; q < n; ++q) {
        while (z[j + 1] < float(q + base)) ++j;
        const float d = float(q - v[j]);
        f[q] = w * d * d + g[v[j]];
    }
}

// The squared distances of a line whose background voxels hold 0: each run of object voxels
// with the background voxel either side (the background stays 0, and parabolas beyond those
// two never reach below them inside the run).
void DistanceRuns(float* f, int n, float w, TileBuffers& b) {
    int q = 0;
    while (q < n) {
        if (f[q] == 0.0f) {
            ++q;
            continue;
        }
        int end = q;
        while (end < n && f[end] != 0.0f) ++end;
        const int lo = std::max(q - 1, 0), hi = std::min(end, n - 1);
        DistanceLine(f + lo, hi - lo + 1, w, b, lo);
        q = end;
    }
}

uint8_t Encode(float squared) {
    if (squared == 0.0f) return 0;
    if (squared >= k_far) return 255;
    const float d = std::sqrt(squared);
    const float encoded = d <= 0.0f ? 0.0f : d < 2.0f ? 64.0f * d : std::min(128.0f + 16.0f * (d - 2.0f), 255.0f);
    return uint8_t(std::floor(encoded + 0.5f));
}

}  // namespace

void* AllocateScratch(size_t bytes) {
    constexpr size_t k_hugePage = size_t(2) << 20;
    if (bytes < k_hugePage) return std::malloc(std::max<size_t>(bytes, 1));
    const size_t rounded = (bytes + k_hugePage - 1) & ~(k_hugePage - 1);
    void* memory = std::aligned_alloc(k_hugePage, rounded);
    if (memory) madvise(memory, rounded, MADV_HUGEPAGE);  // a hint: without it, plain pages
    return memory;
}

void FreeScratch(void* memory) { std::free(memory); }

int KernelTaps(int size, int offsets[5], float weights[5]) {
    const int radius = size / 2;
    if (radius <= 0) {
        offsets[0] = 0;
        weights[0] = 1.0f;
        return 1;
    }
    const int count = std::min(2 * radius + 1, 5);
    const int half = count / 2;
    for (int i = 0; i < count; ++i) {
        const float t = float(i - half) / float(half);
        // GLSL's round on the GPU rounds halves to even.
        offsets[i] = int(std::nearbyint(t * float(radius)));
        weights[i] = std::exp(-2.0f * t * t);
    }
    return count;
}

bool FilterTile(const Raster& node, int channel, const glm::ivec3& regionMin, const glm::ivec3& regionSize,
                const glm::ivec3& kernel, float threshold, const glm::vec3& voxelSize, Raster& out,
                TileBuffers& b) {
    const glm::ivec3 in = node.GetSize();
    const glm::ivec3 size = regionSize;
    if (!node.Valid() || in.x <= 0 || in.y <= 0 || in.z <= 0 || size.x <= 0 || size.y <= 0 || size.z <= 0)
        return false;
    if (int(node.GetDataType()) < 0 || int(node.GetDataType()) > int(Raster::RGBAHF)) return false;
    out = Raster::ConstructUninitialized(Raster::R8, size);
    if (!out.Valid()) return false;
    const ChannelReader reader(node.GetDataType(), std::clamp(channel, 0, 3));
    int ox[5], oy[5], oz[5];
    float wx[5], wy[5], wz[5];
    const int nx = KernelTaps(kernel.x, ox, wx), ny = KernelTaps(kernel.y, oy, wy), nz = KernelTaps(kernel.z, oz, wz);
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    for (int i = 0; i < nx; ++i) sx += wx[i];
    for (int i = 0; i < ny; ++i) sy += wy[i];
    for (int i = 0; i < nz; ++i) sz += wz[i];
    const glm::ivec3 last = in - 1;
    auto clampAxis = [&](int v, int axis) { return std::clamp(v, 0, last[axis]); };

    // The rows (y, z of the node), planes and columns the taps reach, clamped to the node.
    const int y0 = clampAxis(regionMin.y + oy[0], 1), y1 = clampAxis(regionMin.y + size.y - 1 + oy[ny - 1], 1);
    const int z0 = clampAxis(regionMin.z + oz[0], 2), z1 = clampAxis(regionMin.z + size.z - 1 + oz[nz - 1], 2);
    const int x0 = clampAxis(regionMin.x + ox[0], 0), x1 = clampAxis(regionMin.x + size.x - 1 + ox[nx - 1], 0);
    const int rowsY = y1 - y0 + 1, rowsZ = z1 - z0 + 1;
    const size_t area = size_t(size.x);
    const size_t plane = area * size_t(size.y);
    const size_t bytesPerVoxel = node.GetBytesPerVoxel();
    float* source = b.source.Get(size_t(x1 - x0 + 1));
    float* rows = b.rows.Get(area * size_t(rowsY));
    // The planes smoothed along x and y that the z taps of one result plane reach: a ring, as
    // the result moves on in z the taps move on too.
    const int ring = std::min(oz[nz - 1] - oz[0] + 1, rowsZ);
    float* planes = b.planes.Get(plane * size_t(ring));
    int made = z0 - 1;  // the last node plane smoothed into the ring
    // The result's x range whose taps all lie inside the node.
    const int inFrom = std::clamp(-(regionMin.x + ox[0]), 0, size.x);
    const int inTo = std::clamp(last.x - (regionMin.x + ox[nx - 1]) + 1, inFrom, size.x);
    auto smoothPlane = [&](int nodeZ) {
        // Along x, over the rows the y taps reach.
        for (int y = y0; y <= y1; ++y) {
            reader.ReadRow(node.GetScanLinePtr(y, nodeZ) + size_t(x0) * bytesPerVoxel, x1 - x0 + 1, source);
            float* __restrict to = rows + size_t(y - y0) * area;
            // Where every tap lies inside the node, tap by tap over the run (the same sums in
            // the same order as voxel by voxel); clamped reads at the edges.
            std::fill(to + inFrom, to + inTo, 0.0f);
            for (int i = 0; i < nx; ++i) {
                const float weight = wx[i];
                const float* __restrict from = source + (regionMin.x + ox[i] - x0);
                for (int x = inFrom; x < inTo; ++x) to[x] += weight * from[x];
            }
            auto edge = [&](int x) {
                float sum = 0.0f;
                for (int i = 0; i < nx; ++i) sum += wx[i] * source[clampAxis(regionMin.x + x + ox[i], 0) - x0];
                to[x] = sum;
            };
            for (int x = 0; x < inFrom; ++x) edge(x);
            for (int x = inTo; x < size.x; ++x) edge(x);
        }
        // Along y.
        float* slot = planes + size_t((nodeZ - z0) % ring) * plane;
        for (int y = 0; y < size.y; ++y) {
            float* __restrict to = slot + size_t(y) * area;
            std::fill(to, to + area, 0.0f);
            for (int i = 0; i < ny; ++i) {
                const float weight = wy[i];
                const float* __restrict row = rows + size_t(clampAxis(regionMin.y + y + oy[i], 1) - y0) * area;
                for (size_t x = 0; x < area; ++x) to[x] += weight * row[x];
            }
        }
    };

    // Along z, into the background's seeds; which rows and columns hold object voxels. A
    // smoothed value is rounded to a step of the samples' type and is object from the
    // threshold's step on; a value that rounds to 0 never is.
    const float weight = sx * sy * sz;
    const float steps = reader.Steps();
    const float cut = steps > 0.0f ? std::max(threshold * steps - 0.5f, 0.5f) : threshold;
    const size_t count = plane * size_t(size.z);
    float* d = b.distance.Get(count);
    uint8_t* rowHas = b.rowHas.Get(size_t(size.y) * size_t(size.z));
    uint8_t* yHas = b.yHas.Get(area * size_t(size.z));
    uint8_t* zHas = b.zHas.Get(plane);
    std::fill(yHas, yHas + area * size_t(size.z), uint8_t(0));
    std::fill(zHas, zHas + plane, uint8_t(0));
    const float* taps[5];
    for (int z = 0; z < size.z; ++z) {
        for (int i = 0; i < nz; ++i) {
            const int from = clampAxis(regionMin.z + z + oz[i], 2);
            while (made < from) smoothPlane(++made);
            taps[i] = planes + size_t((from - z0) % ring) * plane;
        }
        for (int y = 0; y < size.y; ++y) {
            float* seeds = d + (size_t(z) * size_t(size.y) + size_t(y)) * area;
            uint8_t* columnsY = yHas + size_t(z) * area;
            uint8_t* columnsZ = zHas + size_t(y) * area;
            const size_t at = size_t(y) * area;
            uint8_t any = 0;
            for (int x = 0; x < size.x; ++x) {
                float sum = 0.0f;
                for (int i = 0; i < nz; ++i) sum += wz[i] * taps[i][at + size_t(x)];
                const float value = weight > 0.0f ? std::clamp(sum / weight, 0.0f, 1.0f) : 0.0f;
                const float level = steps > 0.0f ? std::nearbyint(value * steps) : value;
                const uint8_t object = level < cut ? 0 : 1;
                seeds[x] = object ? k_far : 0.0f;
                any |= object;
                columnsY[x] |= object;
                columnsZ[x] |= object;
            }
            rowHas[size_t(z) * size_t(size.y) + size_t(y)] = any;
        }
    }

    // Squared distances to the background, axis by axis, with the finest axis one voxel, over
    // the lines that hold object voxels (the others stay 0).
    glm::vec3 unit(1.0f);
    if (voxelSize.x > 0.0f && voxelSize.y > 0.0f && voxelSize.z > 0.0f)
        unit = voxelSize / std::min({voxelSize.x, voxelSize.y, voxelSize.z});
    const glm::vec3 w = unit * unit;
    for (size_t row = 0; row < size_t(size.y) * size_t(size.z); ++row)
        if (rowHas[row]) DistanceRuns(d + row * area, size.x, w.x, b);
    float* column = b.rows.Get(size_t(std::max(size.y, size.z)));  // the x smoothing is done
    for (int z = 0; z < size.z; ++z)
        for (int x = 0; x < size.x; ++x) {
            if (!yHas[size_t(z) * area + size_t(x)]) continue;
            float* first = d + size_t(z) * plane + size_t(x);
            for (int y = 0; y < size.y; ++y) column[y] = first[size_t(y) * area];
            DistanceRuns(column, size.y, w.y, b);
            for (int y = 0; y < size.y; ++y) first[size_t(y) * area] = column[y];
        }
    for (size_t i = 0; i < plane; ++i) {
        if (!zHas[i]) continue;
        for (int z = 0; z < size.z; ++z) column[z] = d[size_t(z) * plane + i];
        DistanceRuns(column, size.z, w.z, b);
        for (int z = 0; z < size.z; ++z) d[size_t(z) * plane + i] = column[z];
    }
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) {
            uint8_t* to = out.GetScanLinePtr(y, z);
            if (!rowHas[size_t(z) * size_t(size.y) + size_t(y)]) {
                std::fill(to, to + size.x, uint8_t(0));
                continue;
            }
            const float* from = &d[(size_t(z) * size_t(size.y) + size_t(y)) * area];
            for (int x = 0; x < size.x; ++x) to[x] = Encode(from[x]);
        }
    return true;
}

}  // namespace AutoCount
