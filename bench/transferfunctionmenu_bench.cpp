// The transfer-function editor's cost per drag event on the histogram, open on the desktop:
// one in-progress "dragHistogram" event (the nearest of eight opacity anchors found and moved,
// the ramp rebaked, the 256-colour table filled and uploaded to the histogram's and the colour
// slider's programs) in microseconds, median and spread (90th - 10th percentile) of the
// events of five runs (with the median of the runs' means), and heap allocations per event
// after warm-up. In-run reference, event by event in
// turns: the same stop moved on a TransferFunction alone (its rebake only). Run under
// xvfb-run from the build's bench folder.
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "allocationcounter.h"
#include "menuframe.h"
#include "menuwindow.h"
#include "volume/renderschemes/transferfunction.h"
#include "kzframework/kzeventmanager.h"
#include "rendering/kzfbo/kzglwindow.h"
#include "menustates/menustatemachine.h"
#include "menustates/transferfunctionmenuservices.h"
#include "menustates/transferfunctionmenustate.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

constexpr int k_width = 1280;
constexpr int k_height = 720;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}
double Spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() * 9 / 10] - v[v.size() / 10];
}
double LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = 0.0;
    in >> load;
    return load;
}

std::vector<TransferFunction::AlphaStop> EightStops() {
    std::vector<TransferFunction::AlphaStop> stops;
    for (int i = 0; i < 8; ++i) stops.emplace_back(static_cast<float>(i) / 7.0f, 0.3f + 0.05f * static_cast<float>(i));
    return stops;
}

}  // namespace

int main() {
    int width = 0, height = 0;
    auto window = OpenMenuBench(k_width, k_height, width, height);
    if (!window) return 1;

    const std::vector<TransferFunction::ColorStop> colors{{0.0f, {0, 0, 0}}, {0.5f, {1, 0.5f, 0}}, {1.0f, {1, 1, 1}}};
    TransferFunction function(colors, EightStops());
    TransferFunction alone(colors, EightStops());
    KZ::EventManager events;
    VirtualDisplay display;
    InitBenchDisplay(display);
    MenuStateMachine machine(&display);
    MenuMachineServices services;
    services.events = &events;
    machine.BindInputs(services);
    TransferFunctionMenuServices tf;
    tf.transferFunction = [&]() -> TransferFunction* { return &function; };
    tf.histogram = [] { return std::vector<glm::vec4>(256, glm::vec4(0.5f)); };
    machine.Services().Hand(tf);
    machine.SetScreenBufferSizes({width, height, width, height});
    machine.PushState<StartupMenuState>(1);
    auto* menu = machine.PushState<TransferFunctionMenuState>();
    if (!menu || !menu->GetRoot()) {
        std::fprintf(stderr, "The transfer-function menu did not open\n");
        return 1;
    }
    machine.Update(0.011f);
    machine.PreDrawGUIStates();
    KZ::GUIElement* histogram = menu->GetRoot()->FindElement("TransferFunctionHistogram");
    if (!histogram || !(histogram->m_halfSize.x > 0.0f)) {
        std::fprintf(stderr, "The histogram was not laid out\n");
        return 1;
    }
    const glm::vec2 c = histogram->m_center, h = histogram->m_halfSize;
    MenuEvent event;
    event.action = "dragHistogram";
    event.inProgress = true;

    const int warmup = 200, perRun = 2000, runs = 5;
    std::vector<double> menuRuns, aloneRuns;
    // Every event's own time, both sides: their medians leave out the stalls of a loaded machine.
    std::vector<double> menuEvents, aloneEvents;
    menuEvents.reserve(size_t(runs) * perRun);
    aloneEvents.reserve(size_t(runs) * perRun);
    uint64_t allocations = 0, measured = 0;
    for (int run = 0; run < runs; ++run) {
        double menuUs = 0.0, aloneUs = 0.0;
        for (int i = 0; i < warmup + perRun; ++i) {
            // Anchor 3 sways around its place, always the nearest to the pointer.
            const float u = 3.0f / 7.0f + 0.02f * std::sin(static_cast<float>(i) * 0.1f);
            const float v = 0.45f + 0.02f * std::cos(static_cast<float>(i) * 0.1f);
            event.value = c.x - h.x + 2.0f * h.x * u;
            event.value2 = c.y - h.y + 2.0f * h.y * v;
            const uint64_t before = BenchAllocations::Count();
            auto start = std::chrono::steady_clock::now();
            events.SendEvent(event, MenuMask::k_state);
            const double a = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            const uint64_t used = BenchAllocations::Count() - before;
            start = std::chrono::steady_clock::now();
            alone.SetAlphaStopPosition(3, u);
            alone.SetAlphaStopValue(3, v);
            const double b = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            if (i < warmup) continue;
            menuEvents.push_back(a);
            aloneEvents.push_back(b);
            menuUs += a;
            aloneUs += b;
            allocations += used;
            ++measured;
        }
        glFinish();
        menuRuns.push_back(menuUs / perRun);
        aloneRuns.push_back(aloneUs / perRun);
    }
    event.inProgress = false;
    events.SendEvent(event, MenuMask::k_state);
    const double ratio = Median(menuEvents) / std::max(Median(aloneEvents), 1e-9);
    std::printf("transfer-function drag event (move, rebuild, upload 256 colours): median %.2f us, spread %.2f us "
                "(runs' means %.2f us)\n",
                Median(menuEvents), Spread(menuEvents), Median(menuRuns));
    std::printf("TransferFunction rebuild alone (reference, same run): median %.2f us, spread %.2f us (runs' means %.2f us)\n",
                Median(aloneEvents), Spread(aloneEvents), Median(aloneRuns));
    std::printf("ratio %.2fx (goal within 1.5x); allocations per event %.3f over %llu events; load %.2f\n", ratio,
                static_cast<double>(allocations) / static_cast<double>(std::max<uint64_t>(measured, 1)),
                static_cast<unsigned long long>(measured), LoadAverage());
    return 0;
}
