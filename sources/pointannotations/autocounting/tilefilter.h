#pragma once
// The counting filters on the processor, over one tile's region of its node's block: one
// channel smoothed by the counting kernel (the same taps and weights as the GPU pass), then
// each voxel's distance to the background (below the threshold, compared at the samples' own
// precision: 8-bit steps for 8-bit data, 16-bit steps for 16 and 32, floats as they are),
// encoded in 8 bits as the
// climber reads it: 0 on the background, 64 d below 2 voxels, then 128 + 16 (d - 2) up to
// 255; 255 where the region holds no background. The distance is the exact Euclidean one
// (separable lower envelopes), measured with the voxel size scaled so that its finest axis is
// one voxel. Each call writes only into the result and the caller's buffers, so tiles run on
// as many threads as there are, without copies of the volume. The distance passes work only
// on the lines that hold object voxels, and on each only over its runs of them with the
// background voxel either side: the background's distance is 0 and a farther parabola
// never wins, so the result is the whole line's.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include <glm/vec3.hpp>

class Raster;

namespace AutoCount {

// Memory for scratch buffers; large ones are asked for in huge pages, since touching a fresh
// buffer page by page costs more than the filters' own work. Null when there is none.
void* AllocateScratch(size_t bytes);
void FreeScratch(void* memory);

// A buffer that grows without clearing: every element is written before it is read.
template <class T>
class Scratch {
public:
    T* Get(size_t count) {
        if (count > m_size) {
            m_data.reset(static_cast<T*>(AllocateScratch(count * sizeof(T))));
            if (!m_data) throw std::bad_alloc();
            m_size = count;
        }
        return m_data.get();
    }

private:
    struct Free {
        void operator()(T* memory) const { FreeScratch(memory); }
    };
    std::unique_ptr<T, Free> m_data;
    size_t m_size = 0;
};

// Scratch space one thread keeps from tile to tile.
struct TileBuffers {
    Scratch<float> source;    // one row of the node, normalised
    Scratch<float> rows;      // the channel of one plane smoothed along x
    Scratch<float> planes;    // then along y: a ring of the planes the z taps reach
    Scratch<float> line;      // one line of squared distances
    Scratch<float> envelope;  // the lower envelope's breaks
    Scratch<int> parabolas;   // and its parabolas
    Scratch<float> distance;  // squared distances of the region
    Scratch<uint8_t> rowHas;  // per row (y, z): whether it holds object voxels
    Scratch<uint8_t> yHas;    // per plane z and x: whether the y column holds any
    Scratch<uint8_t> zHas;    // per (x, y): whether the z column holds any
};

// The taps of one axis for a window of `size` voxels: at most five offsets with their weights.
int KernelTaps(int size, int offsets[5], float weights[5]);

// Fills `out` (R8, region size) from `node` (any voxel type; normalised as the GPU samples it)
// over the region from `regionMin` of `regionSize`, reads outside the node clamped to its edge.
// `kernel` is the window in the node's voxels per axis. False (nothing written) when the node
// is empty or the region is.
bool FilterTile(const Raster& node, int channel, const glm::ivec3& regionMin, const glm::ivec3& regionSize,
                const glm::ivec3& kernel, float threshold, const glm::vec3& voxelSize, Raster& out,
                TileBuffers& buffers);

}  // namespace AutoCount
