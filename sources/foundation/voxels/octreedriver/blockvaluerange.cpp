// One pass over a block's voxels as it is uploaded: row by row, the row's range and its
// largest value per cell along x (grown by a voxel each way), merged into every cell whose
// grown box holds the row.
#include "foundation/voxels/octreedriver/blockvaluerange.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/voxels/raster.h"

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

template <typename T>
void Scan(const Raster& raster, int channels, double scale, float widen, BlockValueRange& range) {
    const glm::ivec3 size = raster.GetSize();
    const glm::ivec3 count = (size + k_side - 1) / k_side;
    std::vector<double> cell(size_t(count.x) * size_t(count.y) * size_t(count.z) * 4, std::numeric_limits<double>::lowest());
    std::vector<double> rowCell(size_t(count.x) * 4);
    double mn[4], mx[4];
    for (int c = 0; c < 4; ++c) {
        mn[c] = std::numeric_limits<double>::max();
        mx[c] = std::numeric_limits<double>::lowest();
    }
    std::vector<T> row(size_t(size.x) * size_t(channels));
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) {
            // Rows need not be aligned to T: copy them out.
            std::memcpy(row.data(), raster.GetScanLinePtr(y, z), row.size() * sizeof(T));
            for (int c = 0; c < channels; ++c) {
                T low = std::numeric_limits<T>::max(), high = std::numeric_limits<T>::lowest();
                for (int x = 0; x < size.x; ++x) {
                    const T v = row[size_t(x) * size_t(channels) + size_t(c)];
                    low = std::min(low, v);
                    high = std::max(high, v);
                }
                mn[c] = std::min(mn[c], double(low));
                mx[c] = std::max(mx[c], double(high));
                for (int k = 0; k < count.x; ++k) {
                    const int from = std::max(k * k_side - 1, 0), to = std::min((k + 1) * k_side, size.x - 1);
                    T m = std::numeric_limits<T>::lowest();
                    for (int x = from; x <= to; ++x) m = std::max(m, row[size_t(x) * size_t(channels) + size_t(c)]);
                    rowCell[size_t(k) * 4 + size_t(c)] = double(m);
                }
            }
            int ys[2], zs[2];
            const int ny = CellsOf(y, count.y, ys), nz = CellsOf(z, count.z, zs);
            for (int a = 0; a < nz; ++a)
                for (int b = 0; b < ny; ++b) {
                    double* target = &cell[((size_t(zs[a]) * size_t(count.y) + size_t(ys[b])) * size_t(count.x)) * 4];
                    for (int k = 0; k < count.x; ++k)
                        for (int c = 0; c < channels; ++c)
                            target[size_t(k) * 4 + size_t(c)] = std::max(target[size_t(k) * 4 + size_t(c)], rowCell[size_t(k) * 4 + size_t(c)]);
                }
        }
    float low[4] = {0, 0, 0, 0}, high[4] = {0, 0, 0, 0};
    for (int c = 0; c < channels; ++c) {
        low[c] = float(mn[c] * scale) - widen;
        high[c] = float(mx[c] * scale) + widen;
    }
    // One channel shows in r, g and b (alpha zero); two and three leave the rest zero.
    const auto layout = [channels](const float v[4]) {
        return channels == 1 ? glm::vec4(v[0], v[0], v[0], 0.0f) : glm::vec4(v[0], v[1], v[2], v[3]);
    };
    range.min = layout(low);
    range.max = layout(high);
    range.cellCount = count;
    range.cellMax.resize(cell.size() / 4);
    for (size_t i = 0; i < range.cellMax.size(); ++i) {
        float v[4] = {0, 0, 0, 0};
        for (int c = 0; c < channels; ++c) v[c] = float(cell[i * 4 + size_t(c)] * scale) + widen;
        range.cellMax[i] = layout(v);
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
