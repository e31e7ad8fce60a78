// The region tool's painting frame: the trigger held in "Paint" over a locked box, each frame
// making the brush stroke, sharing it (a room is active) and drawing the brush sphere.
// Microseconds a frame and heap allocations once warm (the stroke must cost none), against the
// same number of strokes pushed through a std::deque as the renderer's stroke queue holds them,
// in the same run. Median and spread (10th to 90th percentile) of repeated rounds; the machine's
// load is printed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

#include "allocationcounter.h"
#include "configsettings/configmanager.h"
#include "regions/roimanager/roimanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "support/testhand.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/roitool/roitoollogic.h"
#include "toolchain/components/roitool/roitoolregistration.h"
#include "toolchain/toolfactory.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int k_frames = 2000;
constexpr int k_rounds = 15;

void Silent(const char*, va_list) {}

double Percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[size_t(q * double(v.size() - 1))];
}

}  // namespace

int main() {
    LoggingFunc = Silent;
    ROIManager roi;
    roi.SetRoiBB(glm::vec3(-1.0f), glm::vec3(1.0f), true);
    roi.SetLocked(true);
    roi.SetMaskID(3);
    GeometryRenderer geometry(0);
    MaskStroke shared;
    int sharedCount = 0;
    auto services = std::make_shared<RoiToolServices>();
    services->roi = [&] { return &roi; };
    services->multiplayerActive = [] { return true; };
    services->shareStroke = [&](const MaskStroke& stroke) {
        shared = stroke;
        ++sharedCount;
    };
    services->geometry = &geometry;
    ComponentRegistry registry;
    registry.RegisterAll();
    RegisterRoiTool(registry, services);
    ToolContext context;
    context.worldToProject = [](const glm::vec3& scene, glm::vec3& project) {
        project = scene;
        return true;
    };
    ToolFactory factory;
    factory.SetRegistry(&registry);
    factory.SetContext(&context);
    factory.LoadToolListText(R"(<tools><tool name="RoiTool" menu="m.xml"><component class="RoiToolLogic"/>
      <component class="RoiToolScene"/><component class="DefaultToolDevices"/></tool></tools>)");
    ToolchainPtr tool = factory.FindTool("RoiTool");
    auto hand = std::make_shared<TestHand>();
    hand->SetButton(KZ::VR::ButtonTrigger, 2);  // the trigger held
    tool->m_controller = hand;
    tool->GetDevices()->SetControllers({hand}, nullptr, hand);
    tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonPress(hand, nullptr, KZ::VR::ButtonTrigger); });

    std::vector<double> toolUs, queueUs;
    std::vector<double> allocations;
    std::deque<MaskStroke> queue;
    for (int round = 0; round < k_rounds; ++round) {
        // Warm: the geometry's vertex list has grown to its frame size.
        tool->Update(1.0f / 90.0f);
        geometry.Clear(false);
        const uint64_t before = BenchAllocations::ThreadCount();
        const auto start = Clock::now();
        for (int f = 0; f < k_frames; ++f) {
            hand->SetPosition(glm::vec3(0.001f * float(f % 100), 0.0f, 0.0f));
            tool->Update(1.0f / 90.0f);
            geometry.Clear(false);
        }
        toolUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / k_frames);
        allocations.push_back(double(BenchAllocations::ThreadCount() - before) / k_frames);
        const auto refStart = Clock::now();
        for (int f = 0; f < k_frames; ++f) {
            queue.push_back(shared);
            queue.pop_front();
        }
        queueUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - refStart).count() / k_frames);
    }
    double load[3] = {0, 0, 0};
    if (FILE* f = fopen("/proc/loadavg", "r")) {
        if (fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = -1;
        fclose(f);
    }
    printf("region tool painting frame: median %.3f us (%.3f-%.3f), %.3f heap allocations a frame once warm, %d strokes shared\n",
           Percentile(toolUs, 0.5), Percentile(toolUs, 0.1), Percentile(toolUs, 0.9), Percentile(allocations, 0.5),
           sharedCount);
    printf("reference: the stroke through a std::deque: median %.3f us (%.3f-%.3f)\n", Percentile(queueUs, 0.5),
           Percentile(queueUs, 0.1), Percentile(queueUs, 0.9));
    printf("machine load: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    return Percentile(allocations, 0.5) == 0.0 ? 0 : 1;
}
