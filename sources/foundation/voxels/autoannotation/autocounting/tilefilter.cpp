/*
 * Smooths one channel of a tile's region with three one-axis passes, then turns the result into an
 * 8-bit distance to the nearest background voxel of that region. FilterTile drives it:
 * ChannelReader delivers normalised source rows, KernelTaps gives each axis its offsets and
 * weights, DistanceLine runs once per line along x, then y, then z, and Encode packs the sums. The
 * stages hand data on through TileBuffers, whose vectors change role between stages, so a vector
 * may be reused only once its earlier contents are finished with.
 */
#include "foundation/voxels/autoannotation/autocounting/tilefilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <glm/common.hpp>
#include <glm/gtc/packing.hpp>

#include "foundation/voxels/raster.h"

namespace AutoCount {

namespace {

// Stands for "no background found yet" in squared distances and for an unbounded break in the
// envelope. Real squared distances must stay below it, because the code tests with >= k_far.
constexpr float k_far = 1.0e20f;

// How the GPU samples one channel of a voxel type: 8- and 16-bit integers normalised, 32-bit
// integers through a 16-bit normalised texel, floats as they are. A single-channel type
// answers its value on channels 0 to 2 (its texture's swizzle); a missing channel is 0.
struct ChannelReader {
    // The order of U8, U16 and U32 matters: the constructor casts index % 3 straight to a Kind.
    enum class Kind { U8, U16, U32, F32, F16 } kind = Kind::U8;
    int channels = 1;
    int channel = 0;
    bool zero = false;

    ChannelReader(Raster::DataType type, int wanted) {
        // R, RG, RGB and RGBA of 8, 16 and 32 bits, then of floats and of halves.
        const int index = int(type);
        // Index 7 gives 7 % 3 = 1, so U16, with 7 / 3 + 1 = 3 channels; index 13 gives F32 with
        // (13 - 12) % 4 + 1 = 2 channels.
        kind = index < 12 ? Kind(index % 3) : index < 16 ? Kind::F32 : Kind::F16;
        channels = index < 12 ? index / 3 + 1 : (index - 12) % 4 + 1;
        // Channel 3 of a single-channel type is not redirected, so it counts as missing and reads
        // 0.
        channel = channels == 1 && wanted < 3 ? 0 : wanted;
        zero = channel >= channels;
    }

    // The channel of voxels 0 .. count - 1 of one row, normalised, into `to`.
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
                // The division runs in double because a float cannot hold all 32 bits. Rounding to
                // a whole 16-bit step comes before the final division: 2147483648 becomes 32768,
                // then about 0.500008.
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
// (Felzenszwalb and Huttenlocher), in place in `f`.
void DistanceLine(float* f, int n, float w, TileBuffers& b) {
    // The input is copied because f is overwritten while other positions still need the old
    // values.
    b.line.assign(f, f + n);
    b.parabolas.resize(size_t(n));
    b.envelope.resize(size_t(n) + 1);
    const float* g = b.line.data();
    int* v = b.parabolas.data();
    float* z = b.envelope.data();
    int k = -1;
    for (int q = 0; q < n; ++q) {
        // A far voxel adds no parabola, which also keeps k_far out of the arithmetic below.
        if (g[q] >= k_far) continue;
        float s = -k_far;
        while (k >= 0) {
            const int p = v[k];
            // The position where parabolas p and q meet. With w = 1 and zeros at 0 and 4 it is (16
            // - 0) / 8 = 2. If it does not lie beyond the start of p's stretch, p is nowhere
            // lowest and is dropped.
            s = ((g[q] + w * float(q) * float(q)) - (g[p] + w * float(p) * float(p))) / (2.0f * w * float(q - p));
            if (s > z[k]) break;
            --k;
        }
        ++k;
        v[k] = q;
        z[k] = k == 0 ? -k_far : s;
        z[k + 1] = k_far;
    }
    if (k < 0) return;  // no background on this line: everything stays far
    // Breaks rise along the envelope, so j only moves forward and the pass stays linear in n; the
    // closing k_far stops it at the last parabola.
    int j = 0;
    for (int q = 0; q < n; ++q) {
        while (z[j + 1] < float(q)) ++j;
        const float d = float(q - v[j]);
        f[q] = w * d * d + g[v[j]];
    }
}

// Squared 1 gives 64, 4 gives 128 and 9 gives 144. From about 9.9 voxels on the result is 255, the
// same as for no background at all.
uint8_t Encode(float squared) {
    if (squared >= k_far) return 255;
    const float d = std::sqrt(squared);
    const float encoded = d <= 0.0f ? 0.0f : d < 2.0f ? 64.0f * d : std::min(128.0f + 16.0f * (d - 2.0f), 255.0f);
    return uint8_t(std::floor(encoded + 0.5f));
}

}  // namespace

// Size 9 has radius 4 and gives offsets -4, -2, 0, 2, 4 with weights of about 0.135, 0.607, 1,
// 0.607, 0.135. Sizes up to 1 give a single tap, and an even size acts like the next odd one. The
// weights are not normalised; the caller divides by their sum.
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
    // ChannelReader's index arithmetic holds only for types in this range.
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

    // The rows (y, z of the node) and planes the taps reach, clamped to the node.
    const int y0 = clampAxis(regionMin.y + oy[0], 1), y1 = clampAxis(regionMin.y + size.y - 1 + oy[ny - 1], 1);
    const int z0 = clampAxis(regionMin.z + oz[0], 2), z1 = clampAxis(regionMin.z + size.z - 1 + oz[nz - 1], 2);
    // Offsets rise, so the first and last taps bound the reach. For region y 32 to 63 in a node 48
    // high with taps -4 to 4, the rows are 28 to 47, so rowsY is 20.
    const int rowsY = y1 - y0 + 1, rowsZ = z1 - z0 + 1;
    const size_t area = size_t(size.x);
    b.rows.resize(area * size_t(rowsY) * size_t(rowsZ));
    b.distance.resize(size_t(in.x));  // one source row, normalised
    // Along x.
    for (int z = z0; z <= z1; ++z)
        for (int y = y0; y <= y1; ++y) {
            reader.ReadRow(node.GetScanLinePtr(y, z), in.x, b.distance.data());
            float* to = &b.rows[(size_t(z - z0) * size_t(rowsY) + size_t(y - y0)) * area];
            for (int x = 0; x < size.x; ++x) {
                float sum = 0.0f;
                for (int i = 0; i < nx; ++i) sum += wx[i] * b.distance[size_t(clampAxis(regionMin.x + x + ox[i], 0))];
                to[x] = sum;
            }
        }
    // Along y, for every plane the z taps reach.
    b.planes.resize(area * size_t(size.y) * size_t(rowsZ));
    for (int z = 0; z < rowsZ; ++z)
        for (int y = 0; y < size.y; ++y) {
            float* to = &b.planes[(size_t(z) * size_t(size.y) + size_t(y)) * area];
            std::fill(to, to + area, 0.0f);
            for (int i = 0; i < ny; ++i) {
                // Clamped in node coordinates first, then made relative to y0, the first row
                // stored in b.rows.
                const int from = clampAxis(regionMin.y + y + oy[i], 1) - y0;
                const float* row = &b.rows[(size_t(z) * size_t(rowsY) + size_t(from)) * area];
                for (size_t x = 0; x < area; ++x) to[x] += wy[i] * row[x];
            }
        }
    // Along z, into the 8-bit result; then which voxels are background.
    const float weight = sx * sy * sz;
    // Background is decided on the rounded byte: threshold 0.5 gives a cut of 127, so 126 is
    // background and 127 is not. A threshold of 0 leaves no background.
    const float cut = threshold * 255.0f - 0.5f;
    const size_t count = area * size_t(size.y) * size_t(size.z);
    // From here on this buffer holds the region's squared distances instead of a source row.
    b.distance.resize(count);
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) {
            uint8_t* to = out.GetScanLinePtr(y, z);
            float* seeds = &b.distance[(size_t(z) * size_t(size.y) + size_t(y)) * area];
            for (int x = 0; x < size.x; ++x) {
                float sum = 0.0f;
                for (int i = 0; i < nz; ++i) {
                    const int from = clampAxis(regionMin.z + z + oz[i], 2) - z0;
                    sum += wz[i] * b.planes[(size_t(from) * size_t(size.y) + size_t(y)) * area + size_t(x)];
                }
                // Float channels can lie outside 0 to 1, so the value is clamped before it becomes
                // a byte.
                const float value = weight > 0.0f ? std::clamp(sum / weight, 0.0f, 1.0f) : 0.0f;
                const uint8_t byte = uint8_t(std::nearbyint(value * 255.0f));
                to[x] = byte;
                seeds[x] = float(byte) < cut ? 0.0f : k_far;
            }
        }

    // Squared distances to the background, axis by axis, with the finest axis one voxel.
    glm::vec3 unit(1.0f);
    // Voxels of 0.5, 0.5, 1 give units 1, 1, 2 and weights 1, 1, 4. If a size is not positive, all
    // axes count alike.
    if (voxelSize.x > 0.0f && voxelSize.y > 0.0f && voxelSize.z > 0.0f)
        unit = voxelSize / std::min({voxelSize.x, voxelSize.y, voxelSize.z});
    const glm::vec3 w = unit * unit;
    float* d = b.distance.data();
    for (size_t row = 0; row < size_t(size.y) * size_t(size.z); ++row) DistanceLine(d + row * area, size.x, w.x, b);
    std::vector<float>& column = b.rows;  // reused: the x smoothing is done
    // Long enough for both the y and the z lines. DistanceLine works in line, parabolas and
    // envelope, so it does not disturb this buffer.
    column.resize(size_t(std::max(size.y, size.z)));
    for (int z = 0; z < size.z; ++z)
        for (int x = 0; x < size.x; ++x) {
            // Lines along y are not contiguous, so each is gathered, transformed and written back.
            for (int y = 0; y < size.y; ++y) column[size_t(y)] = d[(size_t(z) * size_t(size.y) + size_t(y)) * area + size_t(x)];
            DistanceLine(column.data(), size.y, w.y, b);
            for (int y = 0; y < size.y; ++y) d[(size_t(z) * size_t(size.y) + size_t(y)) * area + size_t(x)] = column[size_t(y)];
        }
    const size_t plane = area * size_t(size.y);
    for (size_t i = 0; i < plane; ++i) {
        for (int z = 0; z < size.z; ++z) column[size_t(z)] = d[size_t(z) * plane + i];
        // Each pass adds its axis to the sums of the ones before: with unit weights, background 1
        // voxel away in x and 2 in y gives 1 + 4 = 5, which Encode turns into 132.
        DistanceLine(column.data(), size.z, w.z, b);
        for (int z = 0; z < size.z; ++z) d[size_t(z) * plane + i] = column[size_t(z)];
    }
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) {
            uint8_t* to = out.GetScanLinePtr(y, z);
            const float* from = &d[(size_t(z) * size_t(size.y) + size_t(y)) * area];
            for (int x = 0; x < size.x; ++x) to[x] = Encode(from[x]);
        }
    return true;
}

}  // namespace AutoCount
