// The per-ray colour map of an analysed cast: the volume draw shows it in place of the
// palette inside the cast box, so that the measured slab can be read off the volume.
#include <algorithm>
#include <cmath>
#include <memory>

#include <glm/common.hpp>

#include "voxels/raster.h"
#include "raycaster/raycaster.h"

namespace {

// Blue through green to red over 0..1.
void Ramp(float t, unsigned char* rgba) {
    t = std::clamp(t, 0.0f, 1.0f);
    const glm::vec3 low(0.1f, 0.2f, 1.0f), mid(0.1f, 1.0f, 0.2f), high(1.0f, 0.15f, 0.1f);
    const glm::vec3 c = t < 0.5f ? glm::mix(low, mid, t * 2.0f) : glm::mix(mid, high, t * 2.0f - 1.0f);
    for (int i = 0; i < 3; ++i) rgba[i] = static_cast<unsigned char>(std::lround(c[i] * 255.0f));
    rgba[3] = 255;
}

}  // namespace

void RayCaster::BuildColourMap(int width) {
    m_colourMap.reset();
    const size_t count = size_t(std::max(width, 0)) * size_t(std::max(width, 0));
    if (count == 0 || m_rayResults.size() < count) return;
    Raster map = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(width, width, k_mapLayers));
    if (!map.Valid()) return;
    // The mean sample of each ray, scaled by the brightest ray.
    std::vector<float> mean(count, 0.0f);
    float brightest = 0.0f;
    for (size_t i = 0; i < count && i < m_raySamples.size(); ++i) {
        const std::vector<float>& samples = m_raySamples[i];
        double sum = 0.0;
        for (float v : samples) sum += double(v);
        mean[i] = samples.empty() ? 0.0f : float(sum / double(samples.size()));
        brightest = std::max(brightest, mean[i]);
    }
    for (size_t i = 0; i < count; ++i) {
        const int row = int(i) / width, column = int(i) % width;
        const glm::vec3& result = m_rayResults[i];
        // A ray that never reached the exit surface stays clear in every layer.
        if (!(result.z >= 0.0f) || !std::isfinite(result.x)) continue;
        Ramp(result.z, map.GetScanLinePtr(row, k_mapThickness, false) + size_t(column) * 4);
        Ramp((1.0f - result.x) * 0.5f, map.GetScanLinePtr(row, k_mapEntryDepth, false) + size_t(column) * 4);
        Ramp(brightest > 0.0f ? mean[i] / brightest : 0.0f,
             map.GetScanLinePtr(row, k_mapMeanIntensity, false) + size_t(column) * 4);
    }
    m_colourMap = std::make_shared<Raster>(std::move(map));
}
