// One desktop frame of a 500-element menu through the menu state machine and the virtual
// display (the top state's update, the layout of view 0, the tree drawn into the view's target
// when its picture changed, and the target drawn over the window) at 1280 x 720, for a menu
// that stands still and for one whose hovered button moves every frame: microseconds per frame
// (median of five runs' medians, with their spread) and heap allocations per frame after
// warm-up. In-run reference: the bare update and draw of the same tree (the tree gui_bench lays
// out: 20 panels of 24 widgets with the same anchor rules, here with coloured quads) into a
// target of the window's size, without machine or display. The machine's load is printed with
// the figures. Run under xvfb-run from the build's bench folder.
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "allocationcounter.h"
#include "menuframe.h"
#include "menuwindow.h"
#include "configsettings/configmanager.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzbasicevents.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzeventmanager.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzfbo/kzglwindow.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztextengine/kztextengine.h"
#include "menustates/menustatemachine.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

constexpr int k_width = 1280;
constexpr int k_height = 720;

// gui_bench's tree as a layout: a body, 20 panels of 24 widgets; every element a coloured quad.
std::string MenuLayout() {
    std::string text = "<layout><body>";
    for (int p = 0; p < 20; ++p) {
        text += "<element name=\"panel" + std::to_string(p) +
                "\" class=\"Static\"><proxy shader=\"GUIColor\" color=\"40,50,60,200\"/><position left.rel=\"" +
                std::to_string((p % 5) * 20) + "\" top.rel=\"" + std::to_string((p / 5) * 25) +
                "\" width.rel=\"19\" height.rel=\"24\"/>";
        for (int w = 0; w < 24; ++w) {
            text += "<element name=\"w" + std::to_string(p * 24 + w) + "\" class=\"Button\" action=\"press\" argument=\"" +
                    std::to_string(w) + "\"><proxy shader=\"GUIColor\" color=\"" + std::to_string(80 + w * 5) +
                    ",120,160,255\"/><position left.pt=\"4\" right.pt=\"4\" top.rel=\"" + std::to_string(w * 4) +
                    "\" height.rel=\"3.5\"" + (w % 3 == 0 ? " cleft.rel=\"50\"" : "") + "/></element>";
        }
        text += "</element>";
    }
    return text + "</body></layout>";
}

std::unique_ptr<KZ::GUIElement> LoadMenu() {
    const std::string text = MenuLayout();
    return KZ::GUILoader::GetInstance().LoadDOCFromText(text.data(), text.size(), "bench-menu.xml");
}

size_t CountElements(KZ::GUIElement& element) {
    size_t count = 1;
    for (size_t i = 0; i < element.GetChildCount(); ++i) count += CountElements(*element.GetChild(i));
    return count;
}

class BenchMenuState : public MenuEventState {
public:
    explicit BenchMenuState(MenuStateMachine* machine) : MenuEventState(machine, 1) {}
    void Init() override {
        RegisterMenuEvents();
        m_root = LoadMenu();
        AddEvent("press", [this](const MenuEvent&) { ++m_presses; });
    }
    bool IsMenuOpen() const override { return true; }
    int m_presses = 0;
};

// One path's frames: each timed to its glFinish, with the allocations made meanwhile.
class Path {
public:
    template <class Frame>
    void Run(Frame&& frame) {
        const uint64_t before = BenchAllocations::Count();
        const auto start = std::chrono::steady_clock::now();
        frame();
        glFinish();  // drawn, not only queued
        m_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        m_allocations += BenchAllocations::Count() - before;
    }
    void Reserve(size_t frames) { m_us.reserve(frames); }
    void Reset() {
        m_us.clear();
        m_allocations = 0;
    }
    double Percentile(int percent) {
        std::sort(m_us.begin(), m_us.end());
        return m_us[std::min(m_us.size() - 1, m_us.size() * static_cast<size_t>(percent) / 100)];
    }
    double AllocationsPerFrame() const { return static_cast<double>(m_allocations) / static_cast<double>(m_us.size()); }

private:
    std::vector<double> m_us;
    uint64_t m_allocations = 0;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace

int main() {
    const std::string loadBefore = LoadAverage();
    LoggingFunc = nullptr;
    int width = 0, height = 0;
    auto window = OpenMenuWindow(k_width, k_height, width, height);
    if (!window) return 1;
    const float dt = 1.0f / 90.0f;
    const int warmup = 30, frames = 300;

    // The reference: the tree alone, laid out on the window and drawn into a window-sized target.
    std::unique_ptr<KZ::GUIElement> tree = LoadMenu();
    if (!tree) {
        std::fprintf(stderr, "The bench menu did not load\n");
        return 1;
    }
    const size_t elements = CountElements(*tree);
    BareTreeFrame bareTree(width, height);
    auto bareFrame = [&] { bareTree.Run(*tree, dt); };

    // The menu path: the machine with the same tree's state on top, the display on the desktop.
    KZ::EventManager events;
    VirtualDisplay display;
    InitBenchDisplay(display);
    MenuStateMachine machine(&display);
    MenuMachineServices services;
    services.events = &events;
    machine.BindInputs(services);
    auto* state = machine.PushState<BenchMenuState>();
    machine.SetScreenBufferSizes({width, height, width, height});
    KZ::Camera camera;
    auto menuFrame = [&] { DrawMenuFrame(machine, dt, camera, width, height); };
    // The display's own share: the target drawn over the window.
    auto compositeOnly = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        glClear(GL_DEPTH_BUFFER_BIT);
        display.Draw(&camera, true);
    };

    // The changing menu: the pointer hovers the next widget every frame, so the tree's picture
    // differs from the last one drawn.
    KZ::GUIElement* root = state->GetRoot();
    std::vector<KZ::GUIElement*> widgets;
    for (size_t p = 0; p < root->GetChildCount(); ++p)
        for (size_t w = 0; w < root->GetChild(p)->GetChildCount(); ++w) widgets.push_back(root->GetChild(p)->GetChild(w));
    size_t hovered = 0;
    auto changingFrame = [&] {
        hovered = (hovered + 7) % widgets.size();
        const KZ::GUIElement& widget = *widgets[hovered];
        events.SendEvent(KZ::BasicEvents::GUIPointerMoveEvent{widget.m_center.x, widget.m_center.y, 0}, MenuMask::k_state);
        menuFrame();
    };

    // The paths take turns, frame by frame, so that all see the same load of the machine.
    constexpr int k_runs = 5;
    std::vector<double> bareRuns, staticRuns, changingRuns, compositeRuns;
    double staticAllocations = 0.0, changingAllocations = 0.0, bareAllocations = 0.0;
    for (int run = 0; run < k_runs; ++run) {
        Path bare, still, changing, composite;
        for (Path* path : {&bare, &still, &changing, &composite}) path->Reserve(static_cast<size_t>(warmup + frames));
        for (int i = 0; i < warmup + frames; ++i) {
            if (i == warmup)
                for (Path* path : {&bare, &still, &changing, &composite}) path->Reset();
            if (i % 2 == 0) {
                bare.Run(bareFrame);
                changing.Run(changingFrame);
                still.Run(menuFrame);
            } else {
                still.Run(menuFrame);
                changing.Run(changingFrame);
                bare.Run(bareFrame);
            }
            composite.Run(compositeOnly);
        }
        bareRuns.push_back(bare.Percentile(50));
        staticRuns.push_back(still.Percentile(50));
        changingRuns.push_back(changing.Percentile(50));
        compositeRuns.push_back(composite.Percentile(50));
        staticAllocations = std::max(staticAllocations, still.AllocationsPerFrame());
        changingAllocations = std::max(changingAllocations, changing.AllocationsPerFrame());
        bareAllocations = std::max(bareAllocations, bare.AllocationsPerFrame());
    }
    // The frame really holds the menu: most of the window shows its panels.
    menuFrame();
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    size_t lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 0;
    const bool drawn = lit > pixels.size() / 8;

    std::printf("menu of %zu elements, %d x %d window, %d runs of %d frames; load average before and after: %s / %s\n",
                elements, width, height, k_runs, frames, loadBefore.c_str(), LoadAverage().c_str());
    const double bareMedian = Median(bareRuns);
    auto line = [&](const char* name, const std::vector<double>& runs, double allocations) {
        std::printf("%-34s %9.1f us per frame (runs %.1f .. %.1f), %.2fx the reference, %.2f allocations per frame\n", name,
                    Median(runs), *std::min_element(runs.begin(), runs.end()), *std::max_element(runs.begin(), runs.end()),
                    Median(runs) / bareMedian, allocations);
    };
    line("reference, bare tree update + draw", bareRuns, bareAllocations);
    line("machine + display, static menu", staticRuns, staticAllocations);
    line("machine + display, changing menu", changingRuns, changingAllocations);
    std::printf("%-34s %9.1f us per frame (runs %.1f .. %.1f), %.2fx the reference\n", "  the target drawn over the window",
                Median(compositeRuns), *std::min_element(compositeRuns.begin(), compositeRuns.end()),
                *std::max_element(compositeRuns.begin(), compositeRuns.end()), Median(compositeRuns) / bareMedian);
    std::printf("goal: within 1.2x the reference, 0 allocations per frame\n");
    if (!drawn) std::fprintf(stderr, "The window shows no menu: the figures measure nothing\n");
    return drawn && state->m_presses >= 0 ? 0 : 1;
}
