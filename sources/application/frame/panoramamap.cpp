/*
 * Maps an equirectangular panorama onto six cube faces through a table computed once. The
 * constructor stores one number per panorama pixel, naming the face, row and column to read, and
 * Sample then copies pixels by that table without any trigonometry. Compute gives a single entry
 * through the same helpers, before it is rounded and clamped. Sample's face array must be in the
 * order of the face numbers used here.
 */
#include "application/frame/panoramamap.h"

#include <cmath>
#include <cstring>
#include <new>

#include "voxels/raster.h"
#include "kzframework/kzassert.h"

namespace {

constexpr double k_pi = 3.14159265358979323846;
// Six faces of this size still index with 32 bits.
constexpr int k_largestFace = 8192;

// Positions run up to the face size itself, one past the last pixel: 512 on a face of 512 becomes
// 511. Truncation is toward zero, so slightly negative values become 0.
int ClampToFace(double value, int faceSize) {
    const int truncated = static_cast<int>(value);
    return truncated < 0 ? 0 : (truncated >= faceSize ? faceSize - 1 : truncated);
}

// What an entry needs of its column (the longitude's side face and the top and bottom faces'
// bound) and of its row, computed once per column and row rather than per pixel.
struct ColumnPart {
    // gamma is the latitude at which this column leaves its side face for the top or bottom one.
    double longitude, cosine, sine, gamma;
    int face;
};
struct RowPart {
    double latitude, cosine, sine;
};

ColumnPart MakeColumn(int faceSize, int width, double horizontalScale, int column) {
    const double longitude = k_pi * ((2.0 * column / width - 1.0) * horizontalScale);
    // The side face by longitude; the tolerance gives a longitude within it of a seam to the
    // face on its positive side.
    const double tolerance = (k_pi / 40.0) / faceSize;
    const double q = k_pi / 4.0;
    auto at = [&](double seam) { return std::abs(longitude - seam) < tolerance; };
    int face = 4;
    // alpha is the angle from the middle of the chosen face. Face 4 straddles the wrap at plus and
    // minus pi, so its longitudes are shifted by half a turn: 3.0 becomes about -0.14.
    double alpha = longitude > 0.0 ? longitude - k_pi : longitude + k_pi;
    if ((longitude + q > 0.0 || at(-q)) && longitude - q < 0.0 && !at(q)) {
        face = 2;
        alpha = longitude;
    } else if ((longitude + 3.0 * q > 0.0 || at(-3.0 * q)) && longitude + q < 0.0 && !at(-q)) {
        face = 1;
        alpha = longitude + k_pi / 2.0;
    } else if ((longitude - q > 0.0 || at(q)) && longitude - 3.0 * q < 0.0 && !at(3.0 * q)) {
        face = 3;
        alpha = longitude - k_pi / 2.0;
    }
    // Equals atan(cos(alpha)): 45 degrees in the middle of a face and about 35.3 at its vertical
    // edges, where the cube's corners lie.
    return {longitude, std::cos(longitude), std::sin(longitude), std::atan2(1.0, 1.0 / std::cos(alpha)), face};
}

RowPart MakeRow(int height, int row) {
    // Row 0 is at -pi / 2, the middle row at 0, and the last row falls one step short of pi / 2.
    const double latitude = k_pi / 2.0 * (2.0 * row / height - 1.0);
    return {latitude, std::cos(latitude), std::sin(latitude)};
}

PanoramaMap::Entry Combine(int faceSize, const ColumnPart& column, const RowPart& row) {
    const double x = row.cosine * column.cosine;
    const double y = column.sine * row.cosine;
    const double z = row.sine;
    int face = column.face;
    // The first rows have the most negative latitudes and go to face 0, the last ones to face 5. A
    // latitude exactly on the bound stays with the side face.
    if (row.latitude > column.gamma)
        face = 5;
    else if (row.latitude < -column.gamma)
        face = 0;

    const double h = faceSize / 2.0;
    PanoramaMap::Entry entry;
    entry.face = face;
    // Dividing by the component along the face's axis projects the direction onto that face, and
    // the signs fix how each face is oriented. The chosen face has the dominant component, so the
    // divisor is not zero and the quotients stay within about -1 to 1. On face 2, longitude and
    // latitude 0 give (h, h), the face's centre.
    switch (face) {
        case 0: entry.column = h - h * y / z; entry.row = h - h * x / z; break;
        case 1: entry.column = h - h * x / y; entry.row = h - h * z / y; break;
        case 2: entry.column = h + h * y / x; entry.row = h + h * z / x; break;
        case 3: entry.column = h - h * x / y; entry.row = h + h * z / y; break;
        case 4: entry.column = h + h * y / x; entry.row = h - h * z / x; break;
        default: entry.column = h + h * y / z; entry.row = h - h * x / z; break;
    }
    return entry;
}

}  // namespace

PanoramaMap::Entry PanoramaMap::Compute(int faceSize, int width, int height, double horizontalScale, int column,
                                        int row) {
    return Combine(faceSize, MakeColumn(faceSize, width, horizontalScale, column), MakeRow(height, row));
}

PanoramaMap::PanoramaMap(int faceSize, bool phone) {
    if (faceSize < 1 || faceSize > k_largestFace) {
        // A size of 0 yields an empty map without a message; other sizes out of range are logged.
        if (faceSize != 0) Print(LogError, "A panorama face of %d pixels is outside 1 to %d", faceSize, k_largestFace);
        return;
    }
    const int width = (phone ? 2 : 4) * faceSize;
    const int height = 2 * faceSize;
    try {
        m_samples.resize(size_t(width) * size_t(height));
    } catch (const std::bad_alloc&) {
        Print(LogError, "No memory for a %d x %d panorama map", width, height);
        return;
    }
    // Set only once the table has its memory, so a failed allocation does not leave sizes without
    // samples behind them.
    m_faceSize = faceSize;
    m_width = width;
    m_height = height;
    // The phone layout has half the width and covers half the longitudes, -pi / 2 to pi / 2, so
    // the angle per column is the same in both.
    const double scale = phone ? 0.5 : 1.0;
    const uint32_t faceArea = uint32_t(faceSize) * uint32_t(faceSize);
    std::vector<ColumnPart> columns(static_cast<size_t>(width));
    for (int column = 0; column < width; ++column) columns[size_t(column)] = MakeColumn(faceSize, width, scale, column);
    uint32_t* out = m_samples.data();
    for (int row = 0; row < height; ++row) {
        const RowPart rowPart = MakeRow(height, row);
        for (int column = 0; column < width; ++column) {
            // Face, row and column are packed into one index. With faces of 512, face 2, row 10
            // and column 5 give 2 * 262144 + 10 * 512 + 5 = 529413.
            const Entry entry = Combine(faceSize, columns[size_t(column)], rowPart);
            *out++ = uint32_t(entry.face) * faceArea + uint32_t(ClampToFace(entry.row, faceSize)) * uint32_t(faceSize) +
                     uint32_t(ClampToFace(entry.column, faceSize));
        }
    }
}

bool PanoramaMap::Sample(const std::array<Raster, 6>& faces, Raster& eye, int rowStep) const {
    if (IsEmpty() || rowStep < 1) return false;
    // Only one in rowStep rows of the map is used: 1024 rows with a step of 2 need an eye image of
    // 512. A remainder of the division is dropped.
    const int rows = m_height / rowStep;
    for (const Raster& face : faces) {
        // Size and format are checked for all rasters before the first write, so a refusal leaves
        // the eye image untouched. The copy below relies on three bytes per pixel.
        if (!face.Valid() || face.GetDataType() != Raster::RGB8 || face.GetSize().x != m_faceSize ||
            face.GetSize().y != m_faceSize)
            return false;
    }
    if (!eye.Valid() || eye.GetDataType() != Raster::RGB8 || eye.GetSize().x != m_width || eye.GetSize().y != rows)
        return false;

    // Row starts of every face row, so that the copy is one lookup and three bytes a pixel.
    std::vector<const unsigned char*> faceRows(size_t(6) * size_t(m_faceSize));
    // The rows of all faces follow one another, face by face, so that a sample divided by the face
    // size is directly an index into this list.
    for (int f = 0; f < 6; ++f)
        for (int y = 0; y < m_faceSize; ++y) faceRows[size_t(f) * size_t(m_faceSize) + size_t(y)] = faces[size_t(f)].GetScanLinePtr(y, 0);
    std::vector<unsigned char*> eyeRows(static_cast<size_t>(rows));
    for (int k = 0; k < rows; ++k) eyeRows[size_t(k)] = eye.GetScanLinePtr(k, 0);

    const uint32_t faceSize = uint32_t(m_faceSize);
    for (int k = 0; k < rows; ++k) {
        const uint32_t* samples = m_samples.data() + size_t(k) * size_t(rowStep) * size_t(m_width);
        unsigned char* to = eyeRows[size_t(k)];
        for (int column = 0; column < m_width; ++column, to += 3) {
            const uint32_t sample = samples[column];
            // Unpacks the index: 529413 with faces of 512 gives entry 1034, which is row 10 of
            // face 2, and a remainder of 5, the column, at byte 15 of that row.
            std::memcpy(to, faceRows[sample / faceSize] + size_t(sample % faceSize) * 3, 3);
        }
    }
    return true;
}
