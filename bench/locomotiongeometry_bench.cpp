// The locomotion guides' geometry per frame: the teleport's dashed arc from a hand 1.5 m up
// aiming 30 degrees down, the walking area's outline with its floor grid over 10 x 10 m, and
// an open radial menu's five crawling guide lines (hand to centre, four sections), computed
// into a geometry renderer; against pushing the very same vertices into the renderer as the
// same line strips (recorded from a frame of the first). Frames of both alternate in one run:
// microseconds per frame (median, p10-p90), vertices per frame and heap allocations per frame
// after warm-up. Headless: nothing is uploaded or drawn.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "allocationcounter.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "toolchain/crawlingdashes.h"
#include "toolchain/teleportarc.h"
#include "toolchain/teleportcomponent.h"
#include "benchconditions.h"

namespace {

constexpr float k_frame = 1.0f / 90.0f;
constexpr int k_warmup = 200;
constexpr int k_frames = 3000;

struct Scene {
    TeleportArc arc;
    CrawlingDashes dashes;
    glm::vec3 hand{0.3f, -0.2f, 1.5f};
    glm::vec3 centre{0.35f, -0.45f, 1.3f};
    glm::mat4 orientation = glm::rotate(glm::mat4(1.0f), 0.4f, glm::vec3(0.0f, 0.0f, 1.0f));

    void Frame(GeometryRenderer& renderer) {
        arc.SetColor(60, 200, 90);
        arc.SetStartAndDirection(hand, glm::vec3(0.0f, std::cos(0.5236f), -std::sin(0.5236f)));
        arc.Draw(&renderer, k_frame);
        TeleportComponent::DrawFloor(renderer, glm::vec3(-5.0f, -5.0f, 0.0f), glm::vec3(5.0f, 5.0f, 0.0f), glm::ivec3(60, 200, 90));
        // The radial menu's guides as the open menu draws them.
        const glm::ivec4 grey(120, 120, 120, 120);
        dashes.Draw(renderer, hand, centre, 0.0015f, grey, k_frame, false);
        const glm::vec3 side(orientation[0]), up(orientation[1]), towards(orientation[2]);
        const glm::vec2 ends[4] = {{0.5f, 0.0f}, {-0.5f, 0.0f}, {0.0f, -0.5f}, {0.0f, 0.5f}};
        for (const glm::vec2& e : ends)
            dashes.Draw(renderer, centre - 0.05f * towards, centre + 0.1f * (e.x * up + e.y * side - 0.5f * towards),
                                   0.0015f, grey, k_frame, false);
    }
};

// The frame's line strips as (first vertex, count), read back from the renderer's line pairs.
std::vector<std::pair<uint32_t, uint32_t>> Strips(const GeometryRenderer& renderer) {
    std::vector<std::pair<uint32_t, uint32_t>> strips;
    const std::vector<uint32_t>& lines = renderer.GetLineIndices();
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        if (!strips.empty() && strips.back().first + strips.back().second - 1 == lines[i])
            ++strips.back().second;
        else
            strips.emplace_back(lines[i], 2);
    }
    return strips;
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main() {
    LoggingFunc = nullptr;
    GeometryRenderer engine(0);
    GeometryRenderer reference(0);
    Scene scene;
    scene.Frame(engine);
    const std::vector<GeometryVertex> recorded = engine.GetVertices();
    const std::vector<std::pair<uint32_t, uint32_t>> strips = Strips(engine);
    if (recorded.empty() || strips.empty()) {
        std::fprintf(stderr, "locomotiongeometry_bench: the frame drew nothing\n");
        return 1;
    }
    auto pushed = [&] {
        for (const auto& [first, count] : strips) {
            reference.AddVertices(recorded.data() + first, count);
            reference.EndLineStrip();
        }
    };
    std::vector<double> engineUs, referenceUs;
    engineUs.reserve(k_frames);
    referenceUs.reserve(k_frames);
    uint64_t engineAllocations = 0, referenceAllocations = 0;
    uint64_t engineVertices = 0;
    for (int frame = 0; frame < k_warmup + k_frames; ++frame) {
        const bool counted = frame >= k_warmup;
        for (int turn = 0; turn < 2; ++turn) {
            // Alternating which goes first, so that neither always runs on a warm cache.
            const bool first = (turn == 0) == (frame % 2 == 0);
            GeometryRenderer& renderer = first ? engine : reference;
            const uint64_t before = BenchAllocations::ThreadCount();
            const auto start = std::chrono::steady_clock::now();
            renderer.Clear(false);
            if (first)
                scene.Frame(engine);
            else
                pushed();
            const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            const uint64_t allocations = BenchAllocations::ThreadCount() - before;
            if (!counted) continue;
            (first ? engineUs : referenceUs).push_back(us);
            (first ? engineAllocations : referenceAllocations) += allocations;
            if (first) engineVertices += static_cast<uint64_t>(engine.GetVertexCount());
        }
    }
    const double engineMedian = Percentile(engineUs, 0.5), referenceMedian = Percentile(referenceUs, 0.5);
    std::printf("locomotion guides (arc, 10 x 10 m floor grid, 5 radial guides), %d frames after %d warm-up\n", k_frames,
                k_warmup);
    std::printf("  computed:  %.1f us/frame (p10 %.1f, p90 %.1f), %.0f vertices/frame, %llu allocations\n", engineMedian,
                Percentile(engineUs, 0.1), Percentile(engineUs, 0.9),
                static_cast<double>(engineVertices) / static_cast<double>(k_frames),
                static_cast<unsigned long long>(engineAllocations));
    std::printf("  reference (the same %zu vertices in %zu strips pushed): %.1f us/frame (p10 %.1f, p90 %.1f), %llu allocations\n",
                recorded.size(), strips.size(), referenceMedian, Percentile(referenceUs, 0.1), Percentile(referenceUs, 0.9),
                static_cast<unsigned long long>(referenceAllocations));
    std::printf("  ratio computed/reference: %.2fx (goal within 1.5x)\n", engineMedian / referenceMedian);
    BenchConditions::Print(k_frames, "frames after warm-up");
    return 0;
}
