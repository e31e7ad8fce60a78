/*
 * Builds a synthetic raster whose slab has a known thickness and porosity, then bins its voxels
 * into tables per ray as a cast would, so that a test can compare what the caster measures with
 * the numbers put in. The raster from MakeSlab feeds CastLikeTheDriver, which reads the box from
 * the caster, may widen it, and hands three tables back to the same caster. The box must therefore
 * be set on the caster before the cast.
 */
#include "raycasterslab_reference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "raycaster/raycaster.h"
#include "raycaster/rayvoxelvalue.h"

namespace RayCasterSlabReference {

namespace {

// The pores come from a hash of the coordinates, so they are the same in every run and for every
// sample type. The remainder runs from 0 to 9999, and a porosity of 0.3 turns those below 3000
// into pores.
bool IsPore(int x, int y, int z) {
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(z) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(h % 10000u) < k_porosity * 10000.0f;
}

}  // namespace

Raster MakeSlab(Raster::DataType type, float solid) {
    Raster raster = Raster::ConstructEmpty(type, k_size);
    const int channels = RayVoxel::ChannelCount(type);
    const int bytes = RayVoxel::BytesPerChannel(type);
    const bool isFloat = type >= Raster::RF && type <= Raster::RGBAF;
    for (int z = k_slabLow; z < k_slabHigh; ++z)
        for (int y = 0; y < k_size.y; ++y)
            for (int x = 0; x < k_size.x; ++x) {
                if (IsPore(x, y, z)) continue;
                unsigned char* p = raster.GetScanLinePtr(y, z) + size_t(x) * channels * bytes;
                // The analysed channel 0 holds the slab; the others hold noise that must not be read.
                for (int c = 0; c < channels; ++c) {
                    const float v = c == 0 ? solid : 7.0f;
                    unsigned char* q = p + size_t(c) * bytes;
                    if (isFloat) std::memcpy(q, &v, 4);
                    else if (bytes == 2) { const uint16_t u = uint16_t(v); std::memcpy(q, &u, 2); }
                    else *q = uint8_t(v);
                }
            }
    return raster;
}

void CastLikeTheDriver(RayCaster& caster, const Raster& raster, const glm::vec3& voxel) {
    caster.FitPlaneResolution(voxel);
    const float r = caster.GetPlaneResolution().x;
    if (r <= RayCaster::k_maxPlaneResolution - 24.0f) {
        const glm::mat4 M = caster.GetBoxTransform();
        const glm::vec3 u0(M[0]), u1(M[1]), u2(M[2]), c(M[3]);
        glm::mat4 Q(1.0f);
        Q[0] = glm::vec4(glm::normalize(u0), 0.0f);
        Q[1] = glm::vec4(glm::normalize(u1), 0.0f);
        Q[2] = glm::vec4(glm::normalize(u2), 0.0f);
        // A plane resolution of 48 grows to 72 and the edges by 1.5, so a pixel keeps its size.
        // The scaling acts along the box's own axes about its centre and leaves the depth
        // unchanged.
        const float s = (r + 24.0f) / r;
        const glm::mat4 widened = glm::translate(glm::mat4(1.0f), c) * Q * glm::scale(glm::mat4(1.0f), {s, 1.0f, s}) *
                                  glm::inverse(Q) * glm::translate(glm::mat4(1.0f), -c) * M;
        caster.SaveBoxTransform(true, M);
        caster.SetBoxTransform(widened);
        caster.SetPlaneResolution(caster.GetPlaneResolution() + glm::vec2(24.0f));
    }
    const glm::vec3 w(caster.GetBoxTransform()[1]);
    float sum = 0.0f;
    // Eight intervals per voxel crossed: a depth of 40 voxels gives 320, while 130 would give 1040
    // and is cut to 512.
    for (int i = 0; i < 3; ++i) sum += w[i] * w[i] * 64.0f / (voxel[i] * voxel[i]);
    const int d = int(std::min(std::lround(std::sqrt(sum)), 512L));
    const glm::ivec2 res(caster.GetPlaneResolution());
    const glm::mat4 inverse = glm::inverse(caster.GetBoxTransform());
    const size_t P = size_t(res.x) * res.y;
    std::vector<std::vector<float>> tables[3];
    for (auto& t : tables) t.assign(P, std::vector<float>(size_t(d), 0.0f));
    const glm::vec3 half = glm::vec3(k_size) * 0.5f;
    for (int z = 0; z < k_size.z; ++z)
        for (int y = 0; y < k_size.y; ++y)
            for (int x = 0; x < k_size.x; ++x) {
                const glm::vec3 object = (glm::vec3(x, y, z) + 0.5f - half) * voxel;
                const glm::vec3 b = glm::vec3(inverse * glm::vec4(object, 1.0f)) + 0.5f;
                // The bounds are half-open: a coordinate of exactly 1 would index one past the
                // last pixel or interval.
                if (glm::any(glm::lessThan(b, glm::vec3(0.0f))) || glm::any(glm::greaterThanEqual(b, glm::vec3(1.0f))))
                    continue;
                const size_t q = size_t(int(b.z * float(res.y))) * res.x + size_t(int(b.x * float(res.x)));
                const size_t k = size_t(b.y * float(d));
                const double v = RayVoxel::Value(raster, x, y, z, 0);
                tables[0][q][k] += float(v);
                tables[1][q][k] += 1.0f;
                if (v > 0.0) tables[2][q][k] += 1.0f;
            }
    caster.SetIntensityProfiles(tables[0], tables[1], tables[2]);
}

}  // namespace RayCasterSlabReference
