// The transformation tool's arithmetic and frame, against references in the same run:
// - AlignPointSets on 99 picked pairs against Eigen's umeyama (with scaling) on the same pairs:
//   microseconds a call and the largest difference of their matrices;
// - the per-frame update of two hands holding the open project (the two-hand turn and scale):
//   microseconds a frame for both hands and heap allocations once warm (the aim is none).
// Median and spread (10th to 90th percentile) of repeated rounds; the machine's load is printed.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <Eigen/Geometry>
#include <glm/gtc/matrix_transform.hpp>

#include "allocationcounter.h"
#include "configsettings/configmanager.h"
#include "meshes/meshset/meshset.h"
#include "kzframework/kzassert.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "projects/voxelproject/usercoordinateframetransformation.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/transformtool/pointsetalignment.h"
#include "toolchain/components/transformtool/transformtoolregistration.h"
#include "toolchain/toolfactory.h"

namespace {

using Clock = std::chrono::steady_clock;

// Installed as LoggingFunc by main; messages logged while the clock runs are discarded
// unformatted.
void Silent(const char*, va_list) {}

struct Spread {
    double median, low, high;
};

// Picks real samples by a truncated index and does not interpolate: the 20 two-hand rounds give
// indices 9, 1 and 17, the 40 alignment rounds 19, 3 and 35. The vector must not be empty.
Spread Summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    auto at = [&](double q) { return values[size_t(q * double(values.size() - 1))]; };
    return {at(0.5), at(0.1), at(0.9)};
}

// One scripted hand with its grip held from the start. The button states never change, so the
// press itself has to be sent to the tools by hand, as BenchTwoHands does.
class Hand : public KZ::VR::IHandController {
public:
    explicit Hand(bool right) : IHandController(right ? "right" : "left", right ? 1 : 2) {
        m_axes.push_back(glm::vec2(0.0f));
        m_buttons = {0, 0, 3, 0, 0};  // the grip held
        SetRightHand(right);
    }
    void SetPosition(const glm::vec3& p) override { m_position = p; }
    const std::list<glm::vec2>& GetAxes() override { return m_axes; }
    const std::list<int>& GetButtonStates() override { return m_buttons; }
    void TriggerHapticPulse(float, int) override {}

private:
    std::list<glm::vec2> m_axes;
    std::list<int> m_buttons;
};

// Both solvers get the same 99 pairs, made from a known transformation, and are timed in turns
// within each round, so that a change in the machine's load meets both.
void BenchAlignment() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Applied from right to left: scale by 1.7, turn by 1.2 radians, then move. The uniform scale
    // suits umeyama, which fits a single factor.
    const glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(0.3f, -2.0f, 1.0f)) *
                        glm::rotate(glm::mat4(1.0f), 1.2f, glm::normalize(glm::vec3(1, 2, 3))) *
                        glm::scale(glm::mat4(1.0f), glm::vec3(1.7f));
    std::vector<PointPair> pairs(99);
    Eigen::Matrix3Xd src(3, 99), dst(3, 99);
    for (int i = 0; i < 99; ++i) {
        const glm::vec3 a(unit(random), unit(random), unit(random));
        // Noise of up to 0.001 on each axis keeps the pairs from fitting exactly, so the two
        // results are compared on a true least-squares problem.
        const glm::vec3 b = glm::vec3(m * glm::vec4(a, 1.0f)) + 1e-3f * glm::vec3(unit(random), unit(random), unit(random));
        pairs[size_t(i)] = {a, b};
        src.col(i) << a.x, a.y, a.z;
        dst.col(i) << b.x, b.y, b.z;
    }
    // One sample is the mean of 200 calls, long enough that reading the clock hardly counts.
    constexpr int k_calls = 200, k_rounds = 40;
    std::vector<double> ours, theirs;
    double largest = 0.0, sink = 0.0;
    for (int round = 0; round < k_rounds; ++round) {
        auto start = Clock::now();
        PointSetAlignment result;
        for (int i = 0; i < k_calls; ++i) result = AlignPointSets(pairs);
        ours.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / k_calls);
        start = Clock::now();
        Eigen::Matrix4d reference;
        for (int i = 0; i < k_calls; ++i) reference = Eigen::umeyama(src, dst, true);
        theirs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / k_calls);
        // glm indexes a matrix by column and then row, Eigen by row and then column; swapping one
        // side would compare one matrix with the other's transpose.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) largest = std::max(largest, std::fabs(double(result.matrix[c][r]) - reference(r, c)));
        sink += result.matrix[3][0] + reference(0, 3);
    }
    const Spread a = Summarise(ours), b = Summarise(theirs);
    std::printf("AlignPointSets, 99 pairs:      median %.2f us (%.2f..%.2f)\n", a.median, a.low, a.high);
    // Our time over Eigen's, so below 1 means ours is faster: 3 us against 4 us prints 0.75.
    std::printf("Eigen umeyama, same 99 pairs:  median %.2f us (%.2f..%.2f)  ratio %.2f\n", b.median, b.low, b.high,
                a.median / b.median);
    // Printing `sink` makes the results count as used, so the timed calls cannot be optimised
    // away; the factor 0.0 keeps the figure itself out of the output.
    std::printf("largest matrix difference: %.2e  (%g)\n", largest, sink * 0.0);
}

void BenchTwoHands() {
    UserCoordinateFrameTransformation open;
    MeshSet meshes(false);
    auto s = std::make_shared<TransformToolServices>();
    // Only the open project exists here; a request for the attached one gets a default-made
    // TransformProject.
    s->project = [&](bool attached) {
        TransformProject p;
        if (attached) return p;
        p.transformation = &open;
        p.meshes = &meshes;
        return p;
    };
    // Declared ahead of toolchainFor, which captures them by reference: it returns null until both
    // tools are built below, and then lets a tool reach the one in the other hand.
    ToolchainPtr right, left;
    auto rightHand = std::make_shared<Hand>(true), leftHand = std::make_shared<Hand>(false);
    s->toolchainFor = [&](const KZ::VR::IControllerPtr& c) -> Toolchain* {
        return c == rightHand ? right.get() : c == leftHand ? left.get() : nullptr;
    };
    ComponentRegistry registry;
    registry.RegisterAll();
    RegisterTransformTool(registry, s);
    ToolFactory factory;
    factory.SetRegistry(&registry);
    factory.LoadToolListText(R"(<tools><tool name="transformTool"><component class="TransformationTool"/>
        <component class="TransformationToolScene"/><component class="DefaultToolDevices"/></tool></tools>)");
    right = factory.FindTool("transformTool");
    left = factory.FindLeftTool("transformTool");
    for (const ToolchainPtr& tool : {right, left}) tool->GetDevices()->SetControllers({rightHand, leftHand}, leftHand, rightHand);
    right->m_controller = rightHand;
    left->m_controller = leftHand;
    // The starting grip, 0.4 apart, has to be in place before the presses below, since the hold
    // begins from there.
    rightHand->SetPosition({-0.2f, 0.0f, 1.0f});
    leftHand->SetPosition({0.2f, 0.0f, 1.0f});
    // Each press names the hand it happens on first and the other one second; after both, the
    // project is held with two hands and the updates turn and scale it.
    right->DispatchInput([&](ToolComponent& c) { return c.OnButtonPress(rightHand, leftHand, KZ::VR::ButtonGrip); });
    left->DispatchInput([&](ToolComponent& c) { return c.OnButtonPress(leftHand, rightHand, KZ::VR::ButtonGrip); });
    constexpr int k_frames = 2000, k_rounds = 20;
    std::vector<double> times;
    uint64_t allocations = 0;
    int frame = 0;
    // Runs 21 rounds, of which the first is not counted, leaving k_rounds samples.
    for (int round = 0; round <= k_rounds; ++round) {
        const uint64_t before = BenchAllocations::ThreadCount();
        const auto start = Clock::now();
        for (int i = 0; i < k_frames; ++i, ++frame) {
            // Climbs from 0 to 0.999 and drops back to 0 every 1000 frames, so the hands stay
            // within reach however many rounds run.
            const float t = 0.001f * float(frame % 1000);
            // The hands move apart and tilt against each other. At the end of a sweep they are
            // about (0.6, -0.1) from right to left, some 0.608 long against 0.4 at the start, so
            // both the turn and the scale have work to do.
            rightHand->SetPosition({-0.2f - 0.1f * t, 0.05f * t, 1.0f});
            leftHand->SetPosition({0.2f + 0.1f * t, -0.05f * t, 1.0f});
            right->Update(0.011f);
            left->Update(0.011f);
        }
        // Round 0 warms up.
        if (round == 0) continue;
        // Divided by frames, not by updates: one frame covers the update of both hands.
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / k_frames);
        allocations += BenchAllocations::ThreadCount() - before;
    }
    const Spread f = Summarise(times);
    std::printf("two-hand frame (both hands):   median %.2f us (%.2f..%.2f), %.3f allocations a frame, scale %.3f\n",
                f.median, f.low, f.high, double(allocations) / double(k_frames * k_rounds), double(open.GetScale()));
}

}  // namespace

int main() {
    LoggingFunc = Silent;
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0) std::printf("machine load (1, 5, 15 min): %.1f %.1f %.1f\n", load[0], load[1], load[2]);
    BenchAlignment();
    BenchTwoHands();
    return 0;
}
