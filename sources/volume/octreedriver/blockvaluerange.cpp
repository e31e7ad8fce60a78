// One pass over a block's voxels as it is uploaded: row by row, the row's range and its
// largest value per cell along x (grown by a voxel each way), merged into every cell whose
// grown box holds the row.
#include "volume/octreedriver/blockvaluerange.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "voxels/raster.h"

namespace {

constexpr int k_side = BlockValueRange::k_cellSide;

// The cells along one axis whose grown span holds coordinate v: its own, and the one before
// or after when v lies on the cell's first or last voxel.
int CellsOf(int v, int count, int cells[2]) {
    int n = 0;
    const int own = v / k_side;
    if (v % k_side == 0 && own > 0) cells[n++] = own - 1;
    cells[n++] = own;
    if (v % k_side == k_side - 1 && own + 1 < count) cells[n++] = own + 1;
    return n;
}

// Kept in the voxels' own type until the end: the scan runs once per uploaded block, and
// narrow integers let the row loops run many voxels a step.
template <typename T, int C>
void Scan(const Raster& raster, double scale, float widen, BlockValueRange& range) {
    const glm::ivec3 size = raster.GetSize();
    const glm::ivec3 count = (size + k_side - 1) / k_side;
    constexpr T lowest = std::numeric_limits<T>::lowest();
    std::vector<T> cell(size_t(count.x) * size_t(count.y) * size_t(count.z) * C, lowest);
    std::vector<T> rowCell(size_t(count.x) * C);
    T mn[C], mx[C];
    for (int c = 0; c < C; ++c) {
        mn[c] = std::numeric_limits<T>::max();
        mx[c] = lowest;
    }
    std::vector<T> row(size_t(size.x) * C);
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) {
            // Rows need not be aligned to T: copy them out.
            std::memcpy(row.data(), raster.GetScanLinePtr(y, z), row.size() * sizeof(T));
            for (int c = 0; c < C; ++c) {
                T low = mn[c], high = mx[c];
                for (int x = 0; x < size.x; ++x) {
                    const T v = row[size_t(x) * C + size_t(c)];
                    low = std::min(low, v);
                    high = std::max(high, v);
                }
                mn[c] = low;
                mx[c] = high;
            }
            for (int k = 0; k < count.x; ++k) {
                const int from = std::max(k * k_side - 1, 0), to = std::min((k + 1) * k_side, size.x - 1);
                for (int c = 0; c < C; ++c) {
                    T m = lowest;
                    for (int x = from; x <= to; ++x) m = std::max(m, row[size_t(x) * C + size_t(c)]);
                    rowCell[size_t(k) * C + size_t(c)] = m;
                }
            }
            int ys[2], zs[2];
            const int ny = CellsOf(y, count.y, ys), nz = CellsOf(z, count.z, zs);
            for (int a = 0; a < nz; ++a)
                for (int b = 0; b < ny; ++b) {
                    T* target = &cell[((size_t(zs[a]) * size_t(count.y) + size_t(ys[b])) * size_t(count.x)) * C];
                    for (size_t i = 0; i < rowCell.size(); ++i) target[i] = std::max(target[i], rowCell[i]);
                }
        }
    float low[4] = {0, 0, 0, 0}, high[4] = {0, 0, 0, 0};
    for (int c = 0; c < C; ++c) {
        low[c] = float(double(mn[c]) * scale) - widen;
        high[c] = float(double(mx[c]) * scale) + widen;
    }
    // One channel shows in r, g and b (alpha zero); two and three leave the rest zero.
    const auto layout = [](const float v[4]) {
        return C == 1 ? glm::vec4(v[0], v[0], v[0], 0.0f) : glm::vec4(v[0], v[1], v[2], v[3]);
    };
    range.min = layout(low);
    range.max = layout(high);
    range.cellCount = count;
    range.cellMax.resize(cell.size() / C);
    for (size_t i = 0; i < range.cellMax.size(); ++i) {
        float v[4] = {0, 0, 0, 0};
        for (int c = 0; c < C; ++c) v[c] = float(double(cell[i * C + size_t(c)]) * scale) + widen;
        range.cellMax[i] = layout(v);
    }
}

template <typename T>
void Scan(const Raster& raster, int channels, double scale, float widen, BlockValueRange& range) {
    switch (channels) {
        case 1: Scan<T, 1>(raster, scale, widen, range); break;
        case 2: Scan<T, 2>(raster, scale, widen, range); break;
        case 3: Scan<T, 3>(raster, scale, widen, range); break;
        default: Scan<T, 4>(raster, scale, widen, range); break;
    }
}

}  // namespace

BlockValueRange BlockValueRange::Of(const Raster& raster) {
    BlockValueRange range;
    const glm::ivec3 size = raster.GetSize();
    if (!raster.Valid() || size.x <= 0 || size.y <= 0 || size.z <= 0) return range;
    int channels = 1;
    switch (raster.GetDataType()) {
        case Raster::RG8: case Raster::RG16: case Raster::RG32: case Raster::RGF: channels = 2; break;
        case Raster::RGB8: case Raster::RGB16: case Raster::RGB32: case Raster::RGBF: channels = 3; break;
        case Raster::RGBA8: case Raster::RGBA16: case Raster::RGBA32: case Raster::RGBAF: channels = 4; break;
        case Raster::RHF: case Raster::RGHF: case Raster::RGBHF: case Raster::RGBAHF: return range;
        default: break;
    }
    switch (raster.GetDataType()) {
        case Raster::R8: case Raster::RG8: case Raster::RGB8: case Raster::RGBA8:
            Scan<uint8_t>(raster, channels, 1.0 / 255.0, 0.0f, range);
            break;
        case Raster::R16: case Raster::RG16: case Raster::RGB16: case Raster::RGBA16:
            Scan<uint16_t>(raster, channels, 1.0 / 65535.0, 0.0f, range);
            break;
        case Raster::R32: case Raster::RG32: case Raster::RGB32: case Raster::RGBA32:
            // Stored as 16-bit normalised texels: widen by one step of those.
            Scan<uint32_t>(raster, channels, 1.0 / 4294967295.0, 1.0f / 65535.0f, range);
            break;
        default:
            Scan<float>(raster, channels, 1.0, 0.0f, range);
            break;
    }
    return range;
}
