// The measurement of a cast: smoothed surfaces, the slab's thickness along its mean normal,
// and the classification of the voxels between the surfaces.
#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "rendering/kzscene/kzraypick.h"
#include "projectfileio/coordinateframe.h"
#include "raycaster/raycaster.h"
#include "raycaster/raymedianfilter.h"
#include "raycaster/rayslabclassifier.h"
#include "raycaster/rayvoxelvalue.h"

namespace {

constexpr int k_margin = 24;
constexpr double k_regionBytes = 1000000.0;

void AddTriangle(std::vector<uint32_t>& indices, uint32_t a, uint32_t b, uint32_t c) {
    indices.push_back(a);
    indices.push_back(b);
    indices.push_back(c);
}

void AddPoint(std::vector<float>& vertices, const glm::vec3& p) {
    vertices.push_back(p.x);
    vertices.push_back(p.y);
    vertices.push_back(p.z);
}

// Two triangles per cell of a w x w vertex grid starting at `first`.
void AddGridTriangles(std::vector<uint32_t>& indices, int w, uint32_t first) {
    for (int r = 0; r + 1 < w; ++r) {
        for (int c = 0; c + 1 < w; ++c) {
            const uint32_t a = first + uint32_t(r * w + c), b = a + 1, d = a + uint32_t(w), e = d + 1;
            AddTriangle(indices, a, b, d);
            AddTriangle(indices, b, e, d);
        }
    }
}

// The border of a w x w grid as one loop of vertex indices.
std::vector<uint32_t> BorderLoop(int w) {
    std::vector<uint32_t> loop;
    for (int c = 0; c < w - 1; ++c) loop.push_back(uint32_t(c));
    for (int r = 0; r < w - 1; ++r) loop.push_back(uint32_t(r * w + w - 1));
    for (int c = w - 1; c > 0; --c) loop.push_back(uint32_t((w - 1) * w + c));
    for (int r = w - 1; r > 0; --r) loop.push_back(uint32_t(r * w));
    return loop;
}

double AreaScale(const std::string& unit) {
    if (unit == "nm") return 1e-18;
    if (unit == "\xCE\xBC" "m") return 1e-12;
    if (unit == "mm") return 1e-6;
    if (unit == "cm") return 1e-4;
    return 1.0;
}

}  // namespace

void RayCaster::AnalyseSurfaces() {
    int w = int(std::floor(std::sqrt(double(m_rayResults.size()))));
    if (w < 1 || m_rayGrid.size() < size_t(w) * w) return;

    // 1. Both surfaces smoothed.
    RayMedian::FilterSurfaces(m_rayResults, w);

    // 2. The enlarged box's margin only steadied the filter near the edges: drop it.
    if (m_boxEnlarged) {
        const int kept = w - k_margin;
        const glm::mat4 back = glm::inverse(m_savedBox);
        std::vector<glm::vec3> results;
        std::vector<glm::vec2> grid;
        std::vector<std::vector<float>> samples;
        for (int r = k_margin / 2; r < w - k_margin / 2; ++r) {
            for (int c = k_margin / 2; c < w - k_margin / 2; ++c) {
                const size_t i = size_t(r) * w + c;
                const glm::vec2 g = m_rayGrid[i];
                const glm::vec3 E = glm::vec3(back * (m_box * glm::vec4(g.x, m_rayResults[i].x, g.y, 1.0f)));
                const glm::vec3 X = glm::vec3(back * (m_box * glm::vec4(g.x, m_rayResults[i].y, g.y, 1.0f)));
                results.emplace_back(E.y, X.y, 0.0f);
                grid.emplace_back(E.x, E.z);
                if (i < m_raySamples.size()) samples.push_back(std::move(m_raySamples[i]));
            }
        }
        m_rayResults = std::move(results);
        m_rayGrid = std::move(grid);
        m_raySamples = std::move(samples);
        m_box = m_savedBox;
        m_savedBox = glm::mat4(1.0f);
        m_boxEnlarged = false;
        w = std::max(kept, 0);
        if (w < 1) {
            m_avgThickness = 0.0f;
            return;
        }
    }

    // 3. Surface points in project space.
    const size_t count = size_t(w) * w;
    std::vector<glm::vec3> entry(count), exit(count);
    for (size_t i = 0; i < count; ++i) {
        const glm::vec2 g = m_rayGrid[i];
        entry[i] = glm::vec3(m_box * glm::vec4(g.x, m_rayResults[i].x, g.y, 1.0f));
        exit[i] = glm::vec3(m_box * glm::vec4(g.x, m_rayResults[i].y, g.y, 1.0f));
    }

    // 4. The closed slab mesh (entry vertices, then exit vertices) and the mean normal.
    std::vector<float> slabVertices;
    slabVertices.reserve(count * 6);
    for (const glm::vec3& p : entry) AddPoint(slabVertices, p);
    for (const glm::vec3& p : exit) AddPoint(slabVertices, p);
    std::vector<uint32_t> surface;
    AddGridTriangles(surface, w, 0);
    std::vector<uint32_t> slabIndices = surface;
    AddGridTriangles(slabIndices, w, uint32_t(count));
    if (w > 1) {
        const std::vector<uint32_t> loop = BorderLoop(w);
        for (size_t i = 0; i < loop.size(); ++i) {
            const uint32_t p = loop[i], q = loop[(i + 1) % loop.size()];
            AddTriangle(slabIndices, p, q, q + uint32_t(count));
            AddTriangle(slabIndices, p, q + uint32_t(count), p + uint32_t(count));
        }
    }
    glm::vec3 normalSum(0.0f);
    for (int r = 0; r + 1 < w; ++r) {
        for (int c = 0; c + 1 < w; ++c) {
            const glm::vec3& a = entry[size_t(r) * w + c];
            const glm::vec3 n = glm::cross(entry[size_t(r) * w + c + 1] - a, entry[size_t(r + 1) * w + c] - a);
            const float length = glm::length(n);
            // Cells of coinciding points have no direction.
            if (length > 0.0f && std::isfinite(length)) normalSum += n / length;
        }
    }
    // Into the material is along the rays; a mirrored box must not turn the normal round.
    const glm::vec3 along = -glm::vec3(m_box[1]);
    if (glm::length(normalSum) > 0.0f) {
        m_meanNormal = glm::normalize(normalSum);
        if (glm::dot(m_meanNormal, along) < 0.0f) m_meanNormal = -m_meanNormal;
    } else {
        m_meanNormal = glm::length(along) > 0.0f ? glm::normalize(along) : glm::vec3(0.0f);
    }

    // 5. Thickness: from each entry point along the normal to the exit surface.
    {
        std::vector<float> vertices;
        vertices.reserve(count * 3);
        for (const glm::vec3& p : exit) AddPoint(vertices, p);
        std::vector<uint32_t> indices = surface;
        KZ::RayPick pick;
        pick.Build(vertices, indices);
        double sum = 0.0;
        int hits = 0;
        float largest = 0.0f;
        for (size_t i = 0; i < count; ++i) {
            float d = 0.0f;
            int crossings = 0;
            if (pick.IsBuilt() && pick.IntersectRay(entry[i], m_meanNormal, d, crossings)) {
                sum += d;
                ++hits;
                m_rayResults[i].y = d;
                largest = std::max(largest, d);
            } else {
                m_rayResults[i].z = -1.0f;
            }
        }
        // No entry point that reaches the exit surface measures nothing.
        m_avgThickness = hits > 0 ? float(sum / hits) : 0.0f;
        if (largest > 0.0f)
            for (glm::vec3& result : m_rayResults)
                if (result.y > 0.0f) result.z = result.y / largest;
    }

    BuildColourMap(w);

    // 6. The sample box between the two threshold faces.
    const float bLo = 1.0f - 2.0f * m_lowThreshold, bHi = 1.0f - 2.0f * m_highThreshold;
    glm::vec3 corners[8];
    {
        const glm::vec2 xz[4] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (int i = 0; i < 8; ++i) {
            const float b = i < 4 ? bLo : bHi;
            corners[i] = glm::vec3(m_box * glm::vec4(xz[i % 4].x, b, xz[i % 4].y, 1.0f));
        }
    }
    KZ::RayPick boxPick, slabPick;
    {
        std::vector<float> vertices;
        for (const glm::vec3& p : corners) AddPoint(vertices, p);
        std::vector<uint32_t> indices = {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6, 0, 2, 4, 2, 6, 4,
                                         1, 3, 5, 3, 7, 5, 0, 1, 4, 1, 5, 4, 2, 3, 6, 3, 7, 6};
        boxPick.Build(vertices, indices);
        slabPick.Build(slabVertices, slabIndices);
    }

    // 8. Cross-sectional area of the low-threshold face.
    RayCasterVolume volume;
    const bool hasVolume = m_host->GetVolume(volume);
    m_crossSectionArea = glm::length(corners[0] - corners[2]) * glm::length(corners[0] - corners[1]);
    if (hasVolume) m_crossSectionArea = float(double(m_crossSectionArea) * AreaScale(volume.unit));

    // 7, 9, 10. Classify the voxels of the sample box's bounds.
    m_sampleGraySum = 0.0;
    m_bandGraySum = 0.0;
    m_bandVoxelCount = 0.0;
    m_avgGrayLevel = 0.0;
    m_porosity = 0.0f;
    if (!hasVolume) return;
    const glm::vec3 voxel = volume.voxelSize;
    const glm::vec3 dims = glm::vec3(volume.stackSize) /
                           glm::vec3(voxel.x != 0.0f ? voxel.x : 1.0f, voxel.y != 0.0f ? voxel.y : 1.0f,
                                     voxel.z != 0.0f ? voxel.z : 1.0f);
    ProjectIO::CoordinateFrame frame(voxel, dims);
    frame.SetOrigin(ProjectIO::CoordinateFrame::Center);
    frame.SetUnits(ProjectIO::CoordinateFrame::PhysicalUnits);
    glm::vec3 low(std::numeric_limits<float>::max()), high(std::numeric_limits<float>::lowest());
    for (const glm::vec3& p : corners) {
        const glm::vec3 v = frame.FromCustomFrame(p, ProjectIO::CoordinateFrame::BottomLeft, ProjectIO::CoordinateFrame::Voxels);
        low = glm::min(low, v);
        high = glm::max(high, v);
    }
    if (!std::isfinite(low.x + low.y + low.z + high.x + high.y + high.z)) return;
    // Only the volume's own voxels can be read.
    const glm::vec3 limit = glm::max(glm::floor(dims), glm::vec3(0.0f));
    glm::ivec3 minimum = glm::ivec3(glm::clamp(glm::floor(low), glm::vec3(0.0f), limit));
    glm::ivec3 maximum = glm::ivec3(glm::clamp(glm::ceil(high), glm::vec3(0.0f), limit));
    glm::dvec3 E = glm::dvec3(maximum - minimum);
    const double bytes = double(RayVoxel::ChannelCount(volume.dataType) * RayVoxel::BytesPerChannel(volume.dataType));
    int L = 0;
    while (E.x * E.y * E.z * bytes > k_regionBytes && L + 1 <= volume.pyramidHeight) {
        E *= 0.5;
        ++L;
    }
    RaySlab::Region region;
    region.halvings = L;
    const glm::ivec3 from = minimum >> L;
    const glm::ivec3 to = (maximum + ((1 << L) - 1)) >> L;
    region.origin = from << L;
    if (glm::any(glm::lessThanEqual(to - from, glm::ivec3(0)))) return;
    region.raster = m_host->ReadRegion(L, from, to - from);
    if (!region.raster.Valid()) return;
    // Query rays start a hundredth of a ray spacing off the grid so that none runs along a
    // shared triangle edge (which would count one crossing twice).
    const glm::vec3 offset = (glm::vec3(m_box[0]) * 0.0137f + glm::vec3(m_box[2]) * 0.0071f) / float(std::max(w, 1));
    const RaySlab::Classification result =
        RaySlab::Classify(region, frame, slabPick, boxPick, m_meanNormal, m_avgThickness, offset);
    m_sampleGraySum = result.sampleGraySum * std::pow(8.0, L);
    m_bandVoxelCount = double(result.solid + result.empty);
    m_bandGraySum = result.bandGraySum;
    // A region without band voxels has no gray level or porosity.
    m_avgGrayLevel = m_bandVoxelCount > 0.0 ? m_bandGraySum / m_bandVoxelCount : 0.0;
    m_porosity = m_bandVoxelCount > 0.0 ? float(double(result.empty) / m_bandVoxelCount) : 0.0f;
}
