// One level of the block pyramid: each result voxel is made from a 2x2x2 cell of the source,
// by mean or by majority. This is a hot path of conversion, so the mean is specialised per
// sample type and channel count over whole scan lines, in loops the compiler vectorises.
#include <algorithm>
#include <cstring>

#include "voxels/halffloat.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "voxels/projectsampletypes.h"

namespace {

// The four source lines of one result line, in sample order: (y0, z0), (y1, z0), (y0, z1), (y1, z1).
// Along x, voxels below `pairedWidth` use columns 2x and 2x + 1, the rest column 2x twice.
struct CellLines {
    const unsigned char* m_lines[4];
    unsigned char* m_out;
    int m_width;
    int m_pairedWidth;
};

template <typename T, typename Sum, int C>
void MeanLineInteger(const CellLines& cell) {
    const T* __restrict a = reinterpret_cast<const T*>(cell.m_lines[0]);
    const T* __restrict b = reinterpret_cast<const T*>(cell.m_lines[1]);
    const T* __restrict c = reinterpret_cast<const T*>(cell.m_lines[2]);
    const T* __restrict d = reinterpret_cast<const T*>(cell.m_lines[3]);
    T* __restrict out = reinterpret_cast<T*>(cell.m_out);
    // Sum / 8 rounded half away from zero; sums are never negative.
    for (int x = 0; x < cell.m_pairedWidth; ++x) {
        for (int ch = 0; ch < C; ++ch) {
            const int i0 = 2 * x * C + ch;
            const int i1 = i0 + C;
            const Sum sum = Sum(a[i0]) + Sum(a[i1]) + Sum(b[i0]) + Sum(b[i1]) + Sum(c[i0]) + Sum(c[i1]) +
                            Sum(d[i0]) + Sum(d[i1]);
            out[x * C + ch] = static_cast<T>((sum + 4) >> 3);
        }
    }
    for (int x = cell.m_pairedWidth; x < cell.m_width; ++x) {
        for (int ch = 0; ch < C; ++ch) {
            const int i0 = 2 * x * C + ch;
            const Sum sum = 2 * (Sum(a[i0]) + Sum(b[i0]) + Sum(c[i0]) + Sum(d[i0]));
            out[x * C + ch] = static_cast<T>((sum + 4) >> 3);
        }
    }
}

// Float means keep their fraction: averaging 0..1 data must not collapse it to 0 and 1.
template <int C>
void MeanLineFloat(const CellLines& cell) {
    const float* __restrict a = reinterpret_cast<const float*>(cell.m_lines[0]);
    const float* __restrict b = reinterpret_cast<const float*>(cell.m_lines[1]);
    const float* __restrict c = reinterpret_cast<const float*>(cell.m_lines[2]);
    const float* __restrict d = reinterpret_cast<const float*>(cell.m_lines[3]);
    float* __restrict out = reinterpret_cast<float*>(cell.m_out);
    for (int x = 0; x < cell.m_width; ++x) {
        const int x1 = x < cell.m_pairedWidth ? 2 * x + 1 : 2 * x;
        for (int ch = 0; ch < C; ++ch) {
            const int i0 = 2 * x * C + ch;
            const int i1 = x1 * C + ch;
            const float sum = a[i0] + a[i1] + b[i0] + b[i1] + c[i0] + c[i1] + d[i0] + d[i1];
            out[x * C + ch] = sum * 0.125f;
        }
    }
}

template <int C>
void MeanLineHalf(const CellLines& cell) {
    const uint16_t* lines[4];
    for (int k = 0; k < 4; ++k) lines[k] = reinterpret_cast<const uint16_t*>(cell.m_lines[k]);
    uint16_t* out = reinterpret_cast<uint16_t*>(cell.m_out);
    for (int x = 0; x < cell.m_width; ++x) {
        const int x1 = x < cell.m_pairedWidth ? 2 * x + 1 : 2 * x;
        for (int ch = 0; ch < C; ++ch) {
            const int i0 = 2 * x * C + ch;
            const int i1 = x1 * C + ch;
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += Voxels::HalfToFloat(lines[k][i0]) + Voxels::HalfToFloat(lines[k][i1]);
            out[x * C + ch] = Voxels::FloatToHalf(sum * 0.125f);
        }
    }
}

using LineFunction = void (*)(const CellLines&);

template <template <int> class Pick>
LineFunction ByChannels(int channels) {
    switch (channels) {
        case 1: return Pick<1>::s_function;
        case 2: return Pick<2>::s_function;
        case 3: return Pick<3>::s_function;
        case 4: return Pick<4>::s_function;
    }
    return nullptr;
}

template <int C>
struct PickUInt8 {
    static constexpr LineFunction s_function = MeanLineInteger<uint8_t, uint32_t, C>;
};
template <int C>
struct PickUInt16 {
    static constexpr LineFunction s_function = MeanLineInteger<uint16_t, uint32_t, C>;
};
template <int C>
struct PickUInt32 {
    static constexpr LineFunction s_function = MeanLineInteger<uint32_t, uint64_t, C>;
};
template <int C>
struct PickFloat {
    static constexpr LineFunction s_function = MeanLineFloat<C>;
};
template <int C>
struct PickHalf {
    static constexpr LineFunction s_function = MeanLineHalf<C>;
};

LineFunction MeanFunction(Raster::DataType type) {
    ProjectIO::DataType sample;
    ProjectIO::Channels channels;
    ProjectIO::RasterTypeToDataTypeAndChannel(type, sample, channels);
    switch (sample) {
        case ProjectIO::UINT8: return ByChannels<PickUInt8>(channels);
        case ProjectIO::UINT16: return ByChannels<PickUInt16>(channels);
        case ProjectIO::UINT32: return ByChannels<PickUInt32>(channels);
        case ProjectIO::FLOAT: return ByChannels<PickFloat>(channels);
        case ProjectIO::HALF_FLOAT: return ByChannels<PickHalf>(channels);
    }
    return nullptr;
}

// The first two bytes of a voxel as one value (the one byte of a one-byte voxel); the value
// whose count first rises above every earlier count wins, so ties go to the earlier value.
void MajorityLine(const CellLines& cell, size_t bytesPerVoxel) {
    const size_t valueBytes = bytesPerVoxel < 2 ? bytesPerVoxel : 2;
    auto read = [&](const unsigned char* line, int column) {
        const unsigned char* voxel = line + bytesPerVoxel * static_cast<size_t>(column);
        return valueBytes == 2 ? static_cast<uint16_t>(voxel[0] | (voxel[1] << 8)) : static_cast<uint16_t>(voxel[0]);
    };
    for (int x = 0; x < cell.m_width; ++x) {
        const int columns[2] = {2 * x, x < cell.m_pairedWidth ? 2 * x + 1 : 2 * x};
        uint16_t samples[8];
        bool uniform = true;
        for (int k = 0; k < 8; ++k) {
            samples[k] = read(cell.m_lines[k >> 1], columns[k & 1]);
            uniform = uniform && samples[k] == samples[0];
        }
        unsigned char* out = cell.m_out + bytesPerVoxel * static_cast<size_t>(x);
        // Label volumes are mostly uniform cells; they need no count.
        if (uniform) {
            out[0] = static_cast<unsigned char>(samples[0] & 0xff);
            if (valueBytes == 2) out[1] = static_cast<unsigned char>(samples[0] >> 8);
            continue;
        }
        uint16_t values[8];
        uint8_t counts[8];
        int distinct = 0;
        uint16_t best = 0;
        int bestCount = 0;
        for (int k = 0; k < 8; ++k) {
            const uint16_t value = samples[k];
            int slot = 0;
            while (slot < distinct && values[slot] != value) ++slot;
            if (slot == distinct) {
                values[distinct] = value;
                counts[distinct++] = 0;
            }
            if (++counts[slot] > bestCount) {
                bestCount = counts[slot];
                best = values[slot];
            }
        }
        out[0] = static_cast<unsigned char>(best & 0xff);
        if (valueBytes == 2) out[1] = static_cast<unsigned char>(best >> 8);
    }
}

}  // namespace

Raster Raster::DownSample2X(const glm::ivec3& edge, bool majority) const {
    const glm::ivec3 half = m_size / 2;
    // Every voxel of the result is written below; only line padding has to start as zero.
    const bool padded = (GetBytesPerVoxel() * static_cast<size_t>(std::max(half.x, 0))) % 4 != 0;
    // What is not computed below is handed back as zeros.
    const bool computed = HasLayout() && (majority || MeanFunction(m_dataType));
    Raster result = padded || !computed ? ConstructEmpty(m_dataType, half) : ConstructUninitialized(m_dataType, half);
    if (result.m_dataSize == 0 || !HasLayout()) return result;
    if (!computed) {
        QVASSERT(false, "Data type not supported");
        return result;
    }
    DownSample2XInto(result, glm::ivec3(0), edge, majority);
    return result;
}

bool Raster::DownSample2XInto(Raster& target, const glm::ivec3& at, const glm::ivec3& edge, bool majority) const {
    const glm::ivec3 half = m_size / 2;
    const LineFunction mean = majority ? nullptr : MeanFunction(m_dataType);
    if (!HasLayout() || !target.HasLayout() || target.m_dataType != m_dataType || (!majority && !mean)) return false;
    for (int a = 0; a < 3; ++a)
        if (at[a] < 0 || half[a] < 0 || at[a] + half[a] > target.m_size[a]) return false;
    const size_t bytesPerVoxel = GetBytesPerVoxel();
    // The majority rule writes the first two bytes of a voxel; the rest of a wider voxel is 0.
    const bool clearLines = majority && bytesPerVoxel > 2;
    // Result voxels at or beyond `half - edge` along an axis use only their first sample there.
    // In 64 bits: an edge near the ends of int must not overflow the difference.
    auto paired = [&](int axis) {
        const int64_t limit = int64_t(half[axis]) - int64_t(edge[axis]);
        return limit < 0 ? 0 : (limit > half[axis] ? half[axis] : static_cast<int>(limit));
    };
    const glm::ivec3 pairedExtent(paired(0), paired(1), paired(2));

    CellLines cell{};
    cell.m_width = half.x;
    cell.m_pairedWidth = pairedExtent.x;
    for (int z = 0; z < half.z; ++z) {
        const int z0 = 2 * z;
        const int z1 = z < pairedExtent.z ? z0 + 1 : z0;
        for (int y = 0; y < half.y; ++y) {
            const int y0 = 2 * y;
            const int y1 = y < pairedExtent.y ? y0 + 1 : y0;
            cell.m_lines[0] = GetScanLinePtr(y0, z0);
            cell.m_lines[1] = GetScanLinePtr(y1, z0);
            cell.m_lines[2] = GetScanLinePtr(y0, z1);
            cell.m_lines[3] = GetScanLinePtr(y1, z1);
            cell.m_out = target.GetScanLinePtr(at.y + y, at.z + z) + static_cast<size_t>(at.x) * bytesPerVoxel;
            if (clearLines) std::memset(cell.m_out, 0, static_cast<size_t>(half.x) * bytesPerVoxel);
            if (majority)
                MajorityLine(cell, bytesPerVoxel);
            else
                mean(cell);
        }
    }
    return true;
}
