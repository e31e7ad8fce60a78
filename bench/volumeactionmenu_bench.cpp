// The volume menu of a four-channel project, open on the desktop at 1280 x 720: one frame
// through the menu state machine (the menu's update, the layout of view 0, the tree drawn
// into the view's target and over the window), in microseconds (median and 99th percentile)
// and heap allocations per frame after warm-up. In-run reference, frame by frame in turns:
// the bare update and draw of the same tree (what gui_bench times for its own tree) into a
// target of the window's size, and the display's own share (the view drawn over the window)
// apart. Then the time of one rebuild of the generated controls, and
// the heap in use over 1,000 rebuilds. Run under xvfb-run from the build's bench folder.
#include <epoxy/gl.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "menuwindow.h"
#include "timedframe.h"
#include "volumemenubench.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzeventmanager.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzfbo/kzglwindow.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/idlemenustate.h"
#include "menustates/menustatemachine.h"
#include "virtualdisplay/virtualdisplay.h"
#include "benchconditions.h"

namespace {

constexpr int k_width = 1280;
constexpr int k_height = 720;

size_t CountElements(KZ::GUIElement& element) {
    size_t count = 1;
    for (size_t i = 0; i < element.GetChildCount(); ++i) count += CountElements(*element.GetChild(i));
    return count;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

}  // namespace

int main() {
    int width = 0, height = 0;
    auto window = OpenMenuBench(k_width, k_height, width, height);
    if (!window) return 1;
    const float dt = 1.0f / 90.0f;
    const int warmup = 30, frames = 300;

    // The menu over a four-channel project with three palettes.
    BenchVolume volume;
    volume.project.m_palette = 'b';  // a character: GCC 12 at -O3 misreads a one-letter literal's copy
    for (const char* name : {"a", "b", "c"})
        volume.project.m_palettes[name] = KZ::TextureManager::GetInstance().GetTexture("ColorMap_1.pvr", true);
    KZ::EventManager events;
    VirtualDisplay display;
    InitBenchDisplay(display);
    MenuStateMachine machine(&display);
    if (!OpenVolumeMenu(machine, events, volume.services, width, height)) return 1;
    auto* menu = dynamic_cast<DenseVoxelActionMenuState*>(machine.GetCurrentState());
    KZ::Camera camera;
    auto menuFrame = [&] { DrawMenuFrame(machine, dt, camera, width, height); };

    // The reference: a copy of the open menu's tree, updated and drawn alone.
    std::unique_ptr<KZ::GUIElement> tree = menu->GetRoot()->Clone();
    BareTreeFrame bareTree(width, height);
    auto bareFrame = [&] { bareTree.Run(*tree, dt); };

    // The display's own share of the menu path: the view's target drawn over the window.
    auto compositeOnly = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        glClear(GL_DEPTH_BUFFER_BIT);
        display.Draw(&camera, true);
    };

    MenuBenchSamples bare, full, composite;
    uint64_t bareAllocations = 0, menuAllocations = 0, compositeAllocations = 0;
    for (int i = 0; i < warmup + frames; ++i) {
        if (i == warmup) {
            bare.Clear();
            full.Clear();
            composite.Clear();
            bareAllocations = menuAllocations = compositeAllocations = 0;
        }
        TimeInTurns(i, bareFrame, bare, bareAllocations, menuFrame, full, menuAllocations);
        composite.Add(TimeFrame(compositeOnly, compositeAllocations));
    }

    // Rebuilds: the time of one, then the heap over a thousand (each one's elements and
    // materials go at the next update).
    MenuBenchSamples rebuild;
    for (int i = 0; i < 50; ++i) {
        const auto start = std::chrono::steady_clock::now();
        menu->BuildShaderControls();
        rebuild.Add(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        machine.Update(dt, &camera);
    }
    const size_t heapBefore = HeapInUse();
    size_t heapPeak = heapBefore;
    for (int i = 0; i < 1000; ++i) {
        menu->BuildShaderControls();
        machine.Update(dt, &camera);
        heapPeak = std::max(heapPeak, HeapInUse());
    }
    const size_t heapAfter = HeapInUse();

    std::printf("volume menu of a 4-channel project: %zu elements, %d x %d window\n", CountElements(*menu->GetRoot()),
                width, height);
    const double menuMedian = full.Percentile(50), bareMedian = bare.Percentile(50);
    std::printf("menu update + draw: %.1f us per frame (p99 %.1f, p10-p90 spread %.1f us), %.2f allocations per frame\n",
                menuMedian, full.Percentile(99), full.Spread(), static_cast<double>(menuAllocations) / frames);
    const double compositeMedian = composite.Percentile(50);
    std::printf("  of which the target drawn over the window: %.1f us; without it %.1f us (%.2fx the reference)\n",
                compositeMedian, menuMedian - compositeMedian, (menuMedian - compositeMedian) / bareMedian);
    std::printf("reference, bare update + draw of the same tree: %.1f us per frame (p99 %.1f, spread %.1f us), %.2f "
                "allocations per frame\n",
                bareMedian, bare.Percentile(99), bare.Spread(), static_cast<double>(bareAllocations) / frames);
    std::printf("ratio menu / bare: %.2fx (goal 1.2x)\n", menuMedian / bareMedian);
    std::printf("BuildShaderControls: %.1f us median (p90 %.1f us)\n", rebuild.Percentile(50), rebuild.Percentile(90));
    std::printf("heap in use over 1000 rebuilds: %zu -> %zu bytes (peak %zu, change %+lld)\n", heapBefore, heapAfter,
                heapPeak, static_cast<long long>(heapAfter) - static_cast<long long>(heapBefore));
    BenchConditions::PrintLoad();
    return 0;
}
