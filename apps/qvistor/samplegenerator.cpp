#include "apps/qvistor/samplegenerator.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <glm/geometric.hpp>

#include "apps/qvistor/commandfailure.h"
#include "voxels/tiffwriter.h"

namespace QvApp {
namespace {

struct Blob {
    glm::vec3 centre;
    float radius;
    float brightness;
};

// A cheap hash of the voxel position: reproducible noise without a generator per thread.
uint32_t Noise(uint32_t x, uint32_t y, uint32_t z, uint32_t seed) {
    uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ z * 0xC2B2AE3Du ^ seed;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

}  // namespace

namespace {

// Writes the planes in parallel; `fill` gives one plane's samples (z, plane). A failure is
// the first one a worker met; the others stop at their next plane.
template <class Fill>
KZ::Status WritePlanes(const std::string& folder, const glm::ivec3& size, Fill fill) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return KZ::Status::IOError("cannot create " + folder + ": " + error.message());
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex failureLock;
    KZ::Status failure;
    const auto fail = [&](KZ::Status why) {
        const std::lock_guard<std::mutex> hold(failureLock);
        failure.Update(why);
        failed = true;
    };
    const KZ::Status noRoom = Refusal("a plane of %d x %d voxels does not fit in memory", size.x, size.y);
    auto work = [&] {
        std::vector<float> sum;
        std::vector<uint16_t> plane;
        try {
            sum.resize(size_t(size.x) * size.y);
            plane.resize(sum.size());
        } catch (const std::bad_alloc&) {
            fail(noRoom);
            return;
        }
        for (int z = next++; z < size.z && !failed; z = next++) {
            fill(z, sum, plane);
            char name[32];
            snprintf(name, sizeof(name), "sample_%04d.tif", z);
            const std::string path = (std::filesystem::path(folder) / name).string();
            if (!TIFFWriter::WriteGrey16Plane(path, uint32_t(size.x), uint32_t(size.y), plane.data()))
                fail(KZ::Status::IOError("cannot write " + path));
        }
    };
    // Each thread holds one plane as floats and as samples; no more threads than half the
    // free memory holds, and none when one plane does not fit.
    const uint64_t perThread = uint64_t(size.x) * uint64_t(size.y) * (sizeof(float) + sizeof(uint16_t));
    const uint64_t available = uint64_t(sysconf(_SC_AVPHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE));
    const uint64_t fitting = perThread ? available / 2 / perThread : 0;
    if (fitting == 0) return noRoom;
    const unsigned threadCount =
        unsigned(std::min<uint64_t>(fitting, std::max(1u, std::thread::hardware_concurrency())));
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < threadCount; ++i) threads.emplace_back(work);
    for (auto& t : threads) t.join();
    return failure;
}

// A dim, slightly noisy background: most of a plane, as in a real sample.
float Background(int x, int y, int z, uint32_t seed) {
    const uint32_t n = Noise(uint32_t(x), uint32_t(y), uint32_t(z), seed);
    return 300.0f + float(n % 16 == 0 ? n % 97 : 0);
}

}  // namespace

KZ::Status GenerateSampleSeries(const std::string& folder, const glm::ivec3& size, uint32_t seed) {
    if (size.x < 1 || size.y < 1 || size.z < 1) return Refusal("the sample size must be positive");
    // Blobs a few percent of the volume across, scattered through it.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float scale = float(std::min({size.x, size.y, size.z * 4}));
    std::vector<Blob> blobs(48);
    for (Blob& b : blobs) {
        b.centre = glm::vec3(unit(random) * size.x, unit(random) * size.y, unit(random) * size.z);
        b.radius = scale * (0.02f + 0.05f * unit(random));
        b.brightness = 6000.0f + 40000.0f * unit(random);
    }
    return WritePlanes(folder, size, [&](int z, std::vector<float>& sum, std::vector<uint16_t>& plane) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (const Blob& b : blobs) {
            // Only the blob's box within three radii is touched.
            const float dz = (float(z) - b.centre.z) * 4.0f;  // planes lie further apart than pixels
            const float reach = 3.0f * b.radius;
            if (std::fabs(dz) > reach) continue;
            const int x0 = std::max(0, int(b.centre.x - reach)), x1 = std::min(size.x, int(b.centre.x + reach) + 1);
            const int y0 = std::max(0, int(b.centre.y - reach)), y1 = std::min(size.y, int(b.centre.y + reach) + 1);
            const float inv = -1.0f / (2.0f * b.radius * b.radius);
            for (int y = y0; y < y1; ++y) {
                const float dy = float(y) - b.centre.y;
                float* row = sum.data() + size_t(y) * size.x;
                for (int x = x0; x < x1; ++x) {
                    const float dx = float(x) - b.centre.x;
                    row[x] += b.brightness * std::exp((dx * dx + dy * dy + dz * dz) * inv);
                }
            }
        }
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                const size_t i = size_t(y) * size.x + x;
                plane[i] = uint16_t(std::min(Background(x, y, z, seed) + sum[i], 65535.0f));
            }
    });
}

KZ::Status GenerateSphereSeries(const std::string& folder, const glm::ivec3& size, int count, float radius,
                                std::vector<glm::vec3>& centres, uint32_t seed) {
    centres.clear();
    const glm::vec3 room = glm::vec3(size) - 2.0f * (radius + 1.0f);
    if (count < 0 || !(radius > 0.0f) || room.x <= 0.0f || room.y <= 0.0f || room.z <= 0.0f) {
        return Refusal("balls of radius %g do not fit in %d x %d x %d voxels", radius, size.x, size.y, size.z);
    }
    // Random places, each at least two radii and a gap of four voxels from the others.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float apart = 2.0f * radius + 4.0f;
    for (int tries = 0; int(centres.size()) < count && tries < 100000; ++tries) {
        const glm::vec3 c = glm::vec3(radius + 1.0f) + glm::vec3(unit(random), unit(random), unit(random)) * room;
        bool free = true;
        for (const glm::vec3& other : centres) free = free && glm::length(c - other) >= apart;
        if (free) centres.push_back(c);
    }
    if (int(centres.size()) < count) {
        return Refusal("%d balls of radius %g do not fit apart in %d x %d x %d voxels", count, radius, size.x,
                       size.y, size.z);
    }
    return WritePlanes(folder, size, [&](int z, std::vector<float>&, std::vector<uint16_t>& plane) {
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                float value = Background(x, y, z, seed);
                for (const glm::vec3& c : centres) {
                    // A bright ball with an edge one voxel soft.
                    const float d = glm::length(glm::vec3(float(x), float(y), float(z)) - c);
                    value += 40000.0f * std::clamp(radius + 0.5f - d, 0.0f, 1.0f);
                }
                plane[size_t(y) * size.x + x] = uint16_t(std::min(value, 65535.0f));
            }
    });
}

}  // namespace QvApp
