// The hand tools' per-frame work, against references in the same run:
// - the counting tool's frame with 100k counted points and the grip held (the eraser finds the
//   point the trigger would take and draws two crosshairs): microseconds a frame and heap
//   allocations once warm, against nanoflann's k-d tree answering the same nearest-point query
//   (its build time printed apart);
// - the cut-plane outline's IntersectPlaneWithBox against CGAL's plane and box intersection
//   over the same random planes.
// Median and spread (10th to 90th percentile) of repeated rounds; the machine's load is printed.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include <CGAL/Simple_cartesian.h>
#include <CGAL/intersections.h>
#include <glm/geometric.hpp>
#include <nanoflann.hpp>

#include "allocationcounter.h"
#include "configsettings/configmanager.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "spread.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/countingtool/countingtoolregistration.h"
#include "toolchain/components/cutplanetool/cutplanegeometry.h"
#include "toolchain/toolfactory.h"

namespace {

using Clock = std::chrono::steady_clock;

void Silent(const char*, va_list) {}

// A controller without hardware: its axes and buttons never change after construction, and the
// bench moves it through SetPosition.
class Hand : public KZ::VR::IHandController {
public:
    Hand() : IHandController("bench", 1) {
        m_axes.push_back(glm::vec2(0.0f));
        m_buttons = {0, 0, 2, 0, 0};  // the grip held: the eraser
        SetRightHand(true);
    }
    void SetPosition(const glm::vec3& p) override { m_position = p; }
    const std::list<glm::vec2>& GetAxes() override { return m_axes; }
    const std::list<int>& GetButtonStates() override { return m_buttons; }
    void TriggerHapticPulse(float, int) override {}

private:
    std::list<glm::vec2> m_axes;
    std::list<int> m_buttons;
};

// The point set in the form nanoflann reads it. The library's templates call these three methods
// by name, so they cannot be renamed.
struct Cloud {
    std::vector<glm::vec3> points;
    size_t kdtree_get_point_count() const { return points.size(); }
    float kdtree_get_pt(size_t i, size_t d) const { return points[i][int(d)]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const {
        // False tells nanoflann to work out the bounding box from the points itself.
        return false;
    }
};
using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Cloud>, Cloud, 3>;

// Puts the same points into the counting manager and the cloud, times whole tool updates, then
// times the bare nearest-point query for the same tips. The tool's figure also holds its drawing
// and other work, so the two are not like for like.
void CountingFrames() {
    constexpr int k_points = 100000;
    constexpr int k_frames = 400;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    CountingPointManager points;
    Cloud cloud;
    for (int i = 0; i < k_points; ++i) {
        const glm::vec3 p(unit(random), unit(random), unit(random));
        points.InsertPoint(p, i % 7);
        cloud.points.push_back(p);
    }
    GeometryRenderer renderer(0);
    // The services hold the addresses of the points and the renderer. Both are declared earlier in
    // this function and so outlive the tool that uses them.
    auto services = std::make_shared<CountingToolServices>();
    services->points = [&] { return &points; };
    services->projectScale = [] { return 1.0f; };
    // With this identity mapping and a scale of 1, scene and project coordinates are the same, so
    // a tip position can go straight into the tree query below.
    services->projectToScene = [](const glm::vec3& p) { return p; };
    services->geometry = &renderer;
    ComponentRegistry registry;
    registry.RegisterAll();
    // The components are registered before the tool list is loaded, because the list names them by
    // class.
    RegisterCountingTool(registry, services);
    ToolContext context;
    context.worldToProject = [](const glm::vec3& scene, glm::vec3& project) {
        project = scene;
        return true;
    };
    ToolFactory factory;
    factory.SetRegistry(&registry);
    factory.SetContext(&context);
    factory.LoadToolListText(R"(<tools><tool name="CountingTool"><component class="CountingToolLogic"/>
        <component class="CountingToolScene"/><component class="DefaultToolDevices"/></tool></tools>)");
    ToolchainPtr tool = factory.FindTool("CountingTool");
    auto hand = std::make_shared<Hand>();
    tool->m_controller = hand;

    // Drawn in advance, so that making random numbers is not timed and both sides are asked about
    // the same 400 places.
    std::vector<glm::vec3> tips;
    for (int i = 0; i < k_frames; ++i) tips.emplace_back(unit(random), unit(random), unit(random));
    std::vector<double> ours, theirs;
    uint64_t allocations = 0;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < k_frames; ++i) {
            // Moves the hand so that its tip, not its origin, lands on the chosen place, by taking
            // off the tip's present offset from the hand. On one axis, with the hand at 1.0, the
            // tip at 1.2 and the target at 0.5, the hand goes to 0.3 and the tip to 0.5.
            hand->SetPosition(tips[size_t(i)] - hand->GetTipPosition() + hand->GetPosition());
            renderer.Clear(false);
            const uint64_t before = BenchAllocations::ThreadCount();
            const Clock::time_point start = Clock::now();
            tool->Update(1.0f / 90.0f);
            const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            // Counted before the timing list grows: its own allocations are not the frame's.
            const uint64_t frameAllocations = BenchAllocations::ThreadCount() - before;
            // Round 0 is the warm-up and is thrown away. The two rounds after it leave 2 x 400 =
            // 800 samples.
            if (round > 0) {
                ours.push_back(us);
                allocations += frameAllocations;
            }
        }
    }
    const Clock::time_point built = Clock::now();
    // The constructor builds the index, so this line is what the build time measures. The tree
    // refers to the cloud and does not copy it: the cloud must stay alive and unchanged while it
    // is queried.
    Tree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    const double buildMs = std::chrono::duration<double, std::milli>(Clock::now() - built).count();
    // Two rounds over the 400 tips give 800 samples, as many as the tool has.
    for (int round = 0; round < 2; ++round)
        for (const glm::vec3& tip : tips) {
            uint32_t index = 0;
            float distance = 0.0f;
            const Clock::time_point start = Clock::now();
            // Reads the three coordinates from the address of x. The distance it fills in is
            // squared, as nanoflann's L2 metrics give it.
            tree.knnSearch(&tip.x, 1, &index, &distance);
            theirs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
    const Spread a = Summarise(ours), b = Summarise(theirs);
    std::printf("counting tool frame, 100k points, eraser: %.1f us (%.1f..%.1f), %llu allocations in %zu warm frames\n",
                a.median, a.low, a.high, static_cast<unsigned long long>(allocations), ours.size());
    std::printf("nanoflann nearest point, same points and tips: %.2f us (%.2f..%.2f); tree built in %.1f ms\n", b.median,
                b.low, b.high, buildMs);
}

// Times both intersections over one list of planes, in turns within each round, so that a change
// in the machine's load falls on both.
void Outlines() {
    using Kernel = CGAL::Simple_cartesian<double>;
    constexpr int k_planes = 20000;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<glm::vec4> planes;
    for (int i = 0; i < k_planes; ++i) {
        const glm::vec3 n(unit(random), unit(random), unit(random));
        // Sets w so that the plane passes through a random point within 0.4 of the centre on each
        // axis. For the normal (0, 0, 1) and a point at z = 0.2, w is -0.2 and the plane is z =
        // 0.2, which cuts the box. The box is only 0.3 deep either way in z, so some planes may
        // miss it. Normals are not scaled to unit length.
        planes.emplace_back(n, -glm::dot(n, glm::vec3(unit(random), unit(random), unit(random)) * 0.4f));
    }
    const glm::vec3 lo(-0.5f, -0.4f, -0.3f), hi(0.5f, 0.4f, 0.3f);
    const Kernel::Iso_cuboid_3 box(Kernel::Point_3(lo.x, lo.y, lo.z), Kernel::Point_3(hi.x, hi.y, hi.z));
    std::vector<double> ours, theirs;
    // Collects something from every result and is printed at the end, so the compiler cannot
    // remove the work being timed.
    size_t sink = 0;
    for (int round = 0; round < 7; ++round) {
        Clock::time_point start = Clock::now();
        for (const glm::vec4& p : planes) sink += IntersectPlaneWithBox(p, lo, hi).size();
        // One sample is the mean over all 20000 planes of a round, so the spread is between the
        // seven rounds and not between single planes.
        ours.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / k_planes);
        start = Clock::now();
        // Building the CGAL plane from the four floats is part of the timed work. The result
        // converts to false when plane and box do not meet.
        for (const glm::vec4& p : planes) sink += CGAL::intersection(box, Kernel::Plane_3(p.x, p.y, p.z, p.w)) ? 1 : 0;
        theirs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / k_planes);
    }
    const Spread a = Summarise(ours), b = Summarise(theirs);
    std::printf("IntersectPlaneWithBox: %.0f ns a plane (%.0f..%.0f)\n", a.median, a.low, a.high);
    std::printf("CGAL intersection(Iso_cuboid_3, Plane_3): %.0f ns a plane (%.0f..%.0f)  [%zu]\n", b.median, b.low, b.high,
                sink % 10);
}

}  // namespace

int main() {
    LoggingFunc = Silent;
    double load[3] = {0, 0, 0};
    // getloadavg returns how many averages it filled in, or -1 on failure, when the line is left
    // out. Averages it did not fill stay 0.
    if (getloadavg(load, 3) > 0) std::printf("machine load (1, 5, 15 min): %.1f %.1f %.1f\n", load[0], load[1], load[2]);
    CountingFrames();
    Outlines();
    return 0;
}
