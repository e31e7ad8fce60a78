#pragma once
// The sampling map of a stereo panorama: for every pixel of an equirectangular eye picture,
// the cube face (rendered with a 90-degree view) and the face pixel it copies. Faces are
// numbered 0 below, 1 left, 2 forward, 3 right, 4 behind, 5 above the viewer.
//
// Column j spans longitude -π (behind) to π left to right, row k latitude -π/2 (below) to
// π/2; rows are stored bottom first, as OpenGL returns them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class Raster;

class PanoramaMap {
public:
    struct Entry {
        int32_t face = 0;
        double column = 0.0;
        double row = 0.0;
    };

    // An empty map for a face size below 1.
    PanoramaMap() = default;
    // faceSize f: the map is 4f (PC) or 2f (phone, the middle half of the longitudes) columns
    // by 2f rows.
    PanoramaMap(int faceSize, bool phone);

    int GetFaceSize() const { return m_faceSize; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    bool IsEmpty() const { return m_samples.empty(); }
    // The face pixel that panorama pixel (column, row) copies, as face * f² + row * f + column:
    // the entry's coordinates truncated toward zero and kept inside the face (at an exact
    // seam a coordinate reaches f itself, one past the face's last pixel).
    uint32_t GetSample(int column, int row) const { return m_samples[size_t(row) * size_t(m_width) + size_t(column)]; }
    // Heap bytes the map holds.
    size_t GetByteSize() const { return m_samples.capacity() * sizeof(uint32_t); }

    // One entry computed on its own (what the constructor stores).
    static Entry Compute(int faceSize, int width, int height, double horizontalScale, int column, int row);

    // Fills `eye` (RGB8, width x rows) from six RGB8 faces of the map's face size; `rowStep`
    // 2 takes every second map row (the phone's half-height eyes). False, changing nothing,
    // when a face or the eye raster does not fit.
    bool Sample(const std::array<Raster, 6>& faces, Raster& eye, int rowStep) const;

private:
    int m_faceSize = 0;
    int m_width = 0;
    int m_height = 0;
    // Row by row (index = row * width + column), the order the eye picture is written in; the
    // entries' doubles are not kept: four bytes a pixel rather than twenty-four, which
    // matters at 4096 x 2048.
    std::vector<uint32_t> m_samples;
};
