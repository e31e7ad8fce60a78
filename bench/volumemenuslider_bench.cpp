// One event of a held slider handle in the volume menu ("slider_action" on "Opacity", in
// progress), sent through the menu's event manager as a dragged slider sends it: the render's
// parameter, its value text, the focus and the key-frame hook. In microseconds per event
// (median and spread, 90th - 10th percentile, over batches of 200 events, five runs of
// 20,000) and heap allocations per event. In-run reference, in turns with it batch by batch:
// the least such an event must do, the render's SetSliderValue and a label's text set to the
// value. Headless (no window). The machine's
// load is printed with the figures.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "allocationcounter.h"
#include "configsettings/configmanager.h"
#include "rendering/kzgui/kzguilabel.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/fakevolumeproject.h"
#include "menustates/idlemenustate.h"
#include "menustates/menutestsupport.h"
#include "menustates/volumemenuproject.h"

namespace {

constexpr int k_events = 20000;
constexpr int k_runs = 5;
// Events per timed batch.
constexpr int k_batch = 200;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
double Spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() * 9 / 10] - values[values.size() / 10];
}

template <class F>
double MicrosecondsPerEvent(F&& event) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < k_batch; ++i) event(i);
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    return took.count() / k_batch;
}

std::string Load() {
    std::ifstream file("/proc/loadavg");
    std::string text;
    std::getline(file, text);
    return text;
}

}  // namespace

int main() {
    MenuTest::UseShippedMenus();
    ConfigManager::SetBoolVariable("demoMode", false);

    KZ::EventManager events;
    InputManager input;
    input.RegisterWith(events);
    MenuTest::Journal journal;
    MenuTest::FakeDisplay display(journal);
    MenuTest::FakeSession session;
    MenuStateMachine machine(&display);
    machine.BindInputs(session.Services(&input, &events));
    MenuTest::FakeProject project("bench", 1, 0);
    VolumeMenuServices services;
    services.currentProject = [&project]() -> VolumeMenuProject* { return &project; };
    services.firstProject = services.currentProject;
    uint64_t keyFrames = 0;
    services.sharing.refreshKeyFrame = [&keyFrames] { ++keyFrames; };
    services.sharing.shaderUniforms = [](bool, const std::string&) {};
    machine.Services().Hand(std::move(services));
    machine.PushState<StartupMenuState>(1);
    machine.PushState<IdleMenuState>();
    machine.OnMenuButton();
    auto* menu = dynamic_cast<DenseVoxelActionMenuState*>(machine.GetCurrentState());
    if (!menu) {
        std::fprintf(stderr, "the volume menu did not open\n");
        return 1;
    }
    machine.Update(0.0f);
    RenderSchemesRender& render = *project.GetCurrentRender();
    KZ::GUILabel* label = menu->GetValueLabels().at("Opacity");

    MenuEvent held;
    held.action = "slider_action";
    held.argument = "Opacity";
    held.inProgress = true;
    auto slider = [&](int i) {
        held.value = 0.25f + 0.5f * static_cast<float>(i % 1000) / 1000.0f;
        events.SendEvent(held, MenuMask::k_state);
    };
    auto reference = [&](int i) {
        const float value = 0.25f + 0.5f * static_cast<float>(i % 1000) / 1000.0f;
        render.SetSliderValue(0, value);
        char text[32];
        const int n = std::snprintf(text, sizeof text, "%.3f ", static_cast<double>(value));
        label->m_text.assign(text, static_cast<size_t>(n));
    };
    // Warm-up: the first event applies the focus and sizes the kept texts.
    for (int i = 0; i < 100; ++i) {
        slider(i);
        reference(i);
    }
    // In turns, batch by batch: a loaded machine's stalls fall on both sides alike, and the
    // medians of the batches leave the stalls out.
    std::vector<double> ours, bare;
    uint64_t allocations = 0;
    for (int run = 0; run < k_runs; ++run) {
        for (int batch = 0; batch < k_events / k_batch; ++batch) {
            const uint64_t before = BenchAllocations::Count();
            ours.push_back(MicrosecondsPerEvent(slider));
            allocations += BenchAllocations::Count() - before;
            bare.push_back(MicrosecondsPerEvent(reference));
        }
    }
    std::printf("held slider event: %.3f us median (spread %.3f), %.3f allocations per event\n", Median(ours), Spread(ours),
                static_cast<double>(allocations) / (double(k_runs) * k_events));
    std::printf("reference SetSliderValue + label text: %.3f us median (spread %.3f)\n", Median(bare), Spread(bare));
    std::printf("ratio %.2fx; value text now '%s'; key-frame hook called %llu times\n", Median(ours) / Median(bare),
                label->m_text.c_str(), static_cast<unsigned long long>(keyFrames));
    std::printf("load average: %s\n", Load().c_str());
    return 0;
}
