// The annotation tools' per-frame searches, against nanoflann's k-d tree on the same points in
// the same run:
// - the drawing tool's frame with the grip's eraser held among 10k local strokes of 100 nodes
//   (1M nodes): microseconds a frame and heap allocations once warm, against a nanoflann
//   radius query of the brush radius over the same nodes;
// - the measuring tool's frame hovering among 100k stored anchors: microseconds a frame and
//   allocations once warm, against a nanoflann radius query of the hover reach (0.01).
// Median and spread (10th to 90th percentile); the machine's load is printed. The tools answer
// from grids of the points, built on the first frame after the points changed: that frame and
// the trees' build times are printed apart.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <nanoflann.hpp>

#include "allocationcounter.h"
#include "pointannotations/drawingmanager/drawingmanager.h"
#include "pointannotations/measuringtoolmanager/measuringtoolmanager.h"
#include "kzframework/kzassert.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "spread.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/drawingtool/drawingtoolregistration.h"
#include "toolchain/components/measuringtool/measuringtoolregistration.h"
#include "toolchain/toolfactory.h"

namespace {

using Clock = std::chrono::steady_clock;

void Silent(const char*, va_list) {}

class Hand : public KZ::VR::IHandController {
public:
    explicit Hand(int grip) : IHandController("bench", 1) {
        m_axes.push_back(glm::vec2(0.0f));
        m_buttons = {0, 0, grip, 0, 2};  // the trigger held, the grip as asked
        SetRightHand(true);
    }
    void SetPosition(const glm::vec3& p) override { m_position = p; }
    const std::list<glm::vec2>& GetAxes() override { return m_axes; }
    const std::list<int>& GetButtonStates() override { return m_buttons; }
    void TriggerHapticPulse(float, int) override {}
    void TipAt(const glm::vec3& tip) { SetPosition(tip - GetTipPosition() + GetPosition()); }

private:
    std::list<glm::vec2> m_axes;
    std::list<int> m_buttons;
};

struct Cloud {
    std::vector<glm::vec3> points;
    size_t kdtree_get_point_count() const { return points.size(); }
    float kdtree_get_pt(size_t i, size_t d) const { return points[i][int(d)]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const {
        return false;
    }
};
using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Cloud>, Cloud, 3>;

class Offline : public EmptyDrawingHost {};

ToolchainPtr LoadTool(ToolFactory& factory, const char* list, const char* name, const std::shared_ptr<Hand>& hand) {
    factory.LoadToolListText(list);
    ToolchainPtr tool = factory.FindTool(name);
    tool->m_controller = hand;
    tool->GetDevices()->SetControllers({hand}, nullptr, hand);
    return tool;
}

// One tool frame with the tip there, in microseconds.
double Frame(Toolchain& tool, Hand& hand, const glm::vec3& tip) {
    hand.TipAt(tip);
    const Clock::time_point start = Clock::now();
    tool.Update(1.0f / 90.0f);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// nanoflann's radius query for every tip, in microseconds each.
std::vector<double> TreeQueries(const Tree& tree, const std::vector<glm::vec3>& tips, float radius, size_t& found) {
    std::vector<double> times;
    std::vector<std::pair<uint32_t, float>> matches;
    for (const glm::vec3& tip : tips) {
        const Clock::time_point start = Clock::now();
        found += tree.radiusSearch(&tip.x, radius * radius, matches, nanoflann::SearchParams());
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return times;
}

void Report(const char* ours, const std::vector<double>& a, uint64_t allocations, const char* theirs,
            const std::vector<double>& b, double buildMs) {
    const Spread x = Summarise(a), y = Summarise(b);
    std::printf("%s: %.1f us (%.1f..%.1f), %llu allocations in %zu warm frames\n", ours, x.median, x.low, x.high,
                static_cast<unsigned long long>(allocations), a.size());
    std::printf("%s: %.2f us (%.2f..%.2f); tree built in %.1f ms\n", theirs, y.median, y.low, y.high, buildMs);
    std::printf("ratio (tool frame / tree query, medians): %.2f\n", x.median / y.median);
}

void Erasing() {
    constexpr int k_strokes = 10000;
    constexpr int k_nodes = 100;
    constexpr int k_frames = 200;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    Offline host;
    DrawingManager drawings(host);
    Cloud cloud;
    for (int s = 0; s < k_strokes; ++s) {
        DrawingManager::Stroke stroke;
        glm::vec3 p(unit(random), unit(random), unit(random));
        for (int n = 0; n < k_nodes; ++n) {
            DrawingNode node;
            node.position = p;
            node.kind = DrawingNode::Point;
            stroke.push_back(node);
            cloud.points.push_back(p);
            p += glm::vec3(unit(random), unit(random), unit(random)) * 0.002f;
        }
        drawings.AddStroke(stroke);
    }
    auto services = std::make_shared<DrawingToolServices>();
    services->drawings = [&] { return &drawings; };
    services->placement = [](DrawingPlacement&) { return true; };
    ComponentRegistry registry;
    registry.RegisterAll();
    RegisterDrawingTool(registry, services);
    ToolContext context;
    context.worldToProject = [](const glm::vec3& scene, glm::vec3& project) {
        project = scene;
        return true;
    };
    ToolFactory factory;
    factory.SetRegistry(&registry);
    factory.SetContext(&context);
    auto hand = std::make_shared<Hand>(2);
    ToolchainPtr tool = LoadTool(factory, R"(<tools><tool name="DrawingTool"><component class="DrawingToolLogic"/>
        <component class="DefaultToolScene"/><component class="DefaultToolDevices"/></tool></tools>)", "DrawingTool", hand);
    tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonPress(hand, nullptr, KZ::VR::ButtonGrip); });
    tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonPress(hand, nullptr, KZ::VR::ButtonTrigger); });
    // Tips among the strokes, a new one each frame: the eraser removes what it touches, as a
    // hand sweeping through a dense drawing does. The first round warms up.
    std::vector<glm::vec3> warm, tips;
    for (int i = 0; i < k_frames; ++i) warm.emplace_back(unit(random), unit(random), unit(random));
    for (int i = 0; i < 2 * k_frames; ++i) tips.emplace_back(unit(random), unit(random), unit(random));
    const double firstUs = Frame(*tool, *hand, warm[0]);
    for (const glm::vec3& tip : warm) Frame(*tool, *hand, tip);
    std::vector<double> ours;
    ours.reserve(tips.size());
    const uint64_t before = BenchAllocations::ThreadCount();
    for (const glm::vec3& tip : tips) ours.push_back(Frame(*tool, *hand, tip));
    const uint64_t allocations = BenchAllocations::ThreadCount() - before;
    std::printf("erased %zu of %d strokes; the first frame (grid built) took %.1f ms\n",
                size_t(k_strokes) - drawings.GetStrokes(0).size(), k_strokes, firstUs / 1000.0);
    const Clock::time_point built = Clock::now();
    Tree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    tree.buildIndex();
    const double buildMs = std::chrono::duration<double, std::milli>(Clock::now() - built).count();
    size_t found = 0;
    const std::vector<double> theirs = TreeQueries(tree, tips, 0.05f, found);
    Report("drawing tool frame, eraser among 10k strokes of 100 nodes", ours, allocations,
           "nanoflann radius query (r 0.05), same 1M nodes and tips", theirs, buildMs);
}

void Hovering() {
    constexpr int k_measurements = 50000;  // two anchors each
    constexpr int k_frames = 200;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    MeasuringToolManager manager;
    Cloud cloud;
    for (int m = 0; m < k_measurements; ++m) {
        const glm::vec3 a(unit(random), unit(random), unit(random));
        const glm::vec3 b = a + glm::vec3(0.01f, 0.0f, 0.0f);
        manager.AddLengthMeasurement({a, b}, {0.0f, 0.01f});
        cloud.points.push_back(a);
        cloud.points.push_back(b);
    }
    auto services = std::make_shared<MeasuringToolServices>();
    services->measurements = [&] { return &manager; };
    ComponentRegistry registry;
    registry.RegisterAll();
    RegisterMeasuringTool(registry, services);
    ToolContext context;
    context.worldToProject = [](const glm::vec3& scene, glm::vec3& project) {
        project = scene;
        return true;
    };
    ToolFactory factory;
    factory.SetRegistry(&registry);
    factory.SetContext(&context);
    auto hand = std::make_shared<Hand>(0);
    ToolchainPtr tool = LoadTool(factory, R"(<tools><tool name="MeasuringTool"><component class="MeasuringToolLogic"/>
        <component class="MeasuringToolScene"/><component class="DefaultToolDevices"/></tool></tools>)", "MeasuringTool", hand);
    // Half the tips on stored anchors (a hover), half anywhere; the first round warms up.
    std::vector<glm::vec3> warm, tips;
    for (int i = 0; i < 3 * k_frames; ++i) {
        const glm::vec3 tip = i % 2 ? cloud.points[size_t(random()) % cloud.points.size()] + glm::vec3(0.003f, 0, 0)
                                    : glm::vec3(unit(random), unit(random), unit(random));
        (i < k_frames ? warm : tips).push_back(tip);
    }
    const double firstUs = Frame(*tool, *hand, warm[0]);
    for (const glm::vec3& tip : warm) Frame(*tool, *hand, tip);
    std::vector<double> ours;
    ours.reserve(tips.size());
    const uint64_t before = BenchAllocations::ThreadCount();
    for (const glm::vec3& tip : tips) ours.push_back(Frame(*tool, *hand, tip));
    const uint64_t allocations = BenchAllocations::ThreadCount() - before;
    std::printf("the first frame (grid built) took %.1f ms\n", firstUs / 1000.0);
    const Clock::time_point built = Clock::now();
    Tree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    tree.buildIndex();
    const double buildMs = std::chrono::duration<double, std::milli>(Clock::now() - built).count();
    size_t found = 0;
    const std::vector<double> theirs = TreeQueries(tree, tips, 0.01f, found);
    Report("measuring tool frame, hovering among 100k anchors", ours, allocations,
           "nanoflann radius query (r 0.01), same anchors and tips", theirs, buildMs);
}

}  // namespace

int main() {
    LoggingFunc = Silent;
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0) std::printf("machine load (1, 5, 15 min): %.1f %.1f %.1f\n", load[0], load[1], load[2]);
    Erasing();
    Hovering();
    return 0;
}
