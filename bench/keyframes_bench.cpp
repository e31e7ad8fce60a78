// Scrubbing the key-frame timeline: one step is the world-state track's DrawIndicators at a
// new time (the view pose of every key frame, the frustums drawn, the blended state applied
// to the session), with 10, 50 and 200 key frames, beside copying the same key frames' world
// states (global block and sections) with memcpy in the same run. Goal: under 2 ms a step at
// 200 key frames.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "keyframes/worldstatetrack.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/usercoordinateframetransformation.h"
#include "statesync/globalblock.h"
#include "benchconditions.h"

namespace {

namespace G = StateSync::Global;

constexpr int k_steps = 200;
constexpr int k_rounds = 5;

class BenchProject : public BaseProject {
public:
    BenchProject() : BaseProject(nullptr, false) {
        m_transformation = std::make_unique<UserCoordinateFrameTransformation>();
        m_transformation->SetBoundingBox({glm::vec3(-1.0f), glm::vec3(1.0f)});
    }
    ~BenchProject() override { LockGeometryForClosing(); }
    Type GetType() const override { return Type::Base; }
    void OnNonUIRender(int, bool, KZ::Camera&, KZ::DepthKey*) override {}
};

double Milliseconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A key frame as a user records one: project and viewer placement, a cut plane, a region,
// the shader's parameters and a transfer function.
void Scene(StateSync::WorldState& live, int i) {
    const float angle = 0.1f * float(i);
    live.Write(G::k_projectTransformation,
               glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 1.0f, 1.2f)), angle, glm::vec3(0, 0, 1)));
    live.Write(G::k_headTransform, glm::translate(glm::mat4(1.0f), glm::vec3(std::sin(angle), -1.5f, 1.6f)));
    live.Write(G::k_cutplanes, glm::vec4(std::cos(angle), std::sin(angle), 0.0f, 0.1f * float(i % 7)));
    live.Write(G::k_roi, glm::vec3(-0.5f));
    live.Write(G::k_roi + 12, glm::vec3(0.5f + 0.01f * float(i)));
    // Appended: GCC 12 warns wrongly (-Warray-bounds) about `"..." + std::to_string(...)`.
    std::string uniforms = "{\"u_intensity\":\"";
    uniforms += std::to_string(1 + i % 5);
    uniforms += "\",\"u_contrast\":\"0.1 0.9 0.5 1\",\"u_threshold\":\"0.2\",\"u_gamma\":\"1.5\"}";
    live.GetSections().Write(StateSync::ShaderUniforms, uniforms);
    StateSync::TransferFunctionColorStops colours;
    StateSync::TransferFunctionOpacityStops opacity;
    for (int k = 0; k < 8; ++k) {
        colours.push_back({float(k) / 7.0f, glm::vec3(float((i + k) % 3) * 0.5f)});
        opacity.push_back({float(k) / 7.0f, float((i * k) % 5) * 0.25f});
    }
    live.GetSections().Write(StateSync::TransferFunctionColors, colours);
    live.GetSections().Write(StateSync::TransferFunctionOpacity, opacity);
}

}  // namespace

int main() {
    std::printf("%-12s %14s %18s %8s\n", "key frames", "ms per step", "memcpy ms per step", "ratio");
    for (int count : {10, 50, 200}) {
        StateSync::WorldState live;
        live.Reset();
        GeometryRenderer geometry(0);
        BenchProject project;
        KeyFrameServices services;
        services.worldState = [&live] { return &live; };
        services.geometryRenderer = [&geometry] { return &geometry; };
        services.project = [&project]() -> BaseProject* { return &project; };
        KeyFrameFlags flags;
        WorldStateTrack track(services, flags);
        std::vector<StateSync::WorldState> states;
        for (int i = 0; i < count; ++i) {
            Scene(live, i);
            track.AddKeyFrame(i * 1000, 200, true);
            states.push_back(live.Copy());
        }
        // Times spread over the whole timeline, each one new, most in transitions.
        std::vector<int> times;
        for (int k = 0; k < k_steps; ++k) times.push_back(int((int64_t(k) * 7919 + 450) % (int64_t(count) * 1000)));

        // The best of a few rounds: the machine is shared.
        double scrub = 1e9, copy = 1e9;
        uint64_t checksum = 0;
        std::vector<uint8_t> target(size_t(count) * (G::k_size + 4096));
        for (int round = 0; round < k_rounds; ++round) {
            track.DrawIndicators(-1);
            auto start = std::chrono::steady_clock::now();
            for (int time : times) {
                geometry.Clear(false);
                track.DrawIndicators(time);
            }
            scrub = std::min(scrub, Milliseconds(start) / k_steps);

            // The reference: the same world states copied once per step.
            start = std::chrono::steady_clock::now();
            for (int k = 0; k < k_steps; ++k) {
                size_t at = 0;
                for (const StateSync::WorldState& state : states) {
                    std::memcpy(target.data() + at, state.GetGlobal().GetPointerConst(), G::k_size);
                    at += G::k_size;
                    const KZ::FileHandle& sections = state.GetSections().GetFile();
                    const size_t size = std::min<size_t>(sections.GetSize(), 4096);
                    std::memcpy(target.data() + at, sections.GetPointerConst(), size);
                    at += 4096;
                }
                checksum += target[size_t(k) % target.size()];
            }
            copy = std::min(copy, Milliseconds(start) / k_steps);
        }
        std::printf("%-12d %14.3f %18.4f %8.1f%s\n", count, scrub, copy, scrub / copy, checksum == 1 ? " " : "");
    }
    BenchConditions::Print(k_rounds, "rounds");
    return 0;
}
