// Another user's volume menu mirrored on the second display, against the same menu shown
// locally, both over a four-channel project at 1280 x 720 in the headset layout. One frame of
// the mirror: the shared menu value taken again, the machine's update, the mirrored tree laid
// out and drawn into the second display's view, the presenter's two laser lines cast onto it,
// the other slots' radial menus looked at (none open) and the display drawn over the window.
// One frame of the reference: the machine's update, layout, draw and display of the same menu
// open on the local stack. Frames alternate in one run; median, p99 and heap allocations per
// frame after warm-up. Run under xvfb-run from the build's bench folder.
#include <epoxy/gl.h>

#include <cstdio>
#include <string>

#include "menuwindow.h"
#include "timedframe.h"
#include "volumemenubench.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzeventmanager.h"
#include "rendering/kzvr/kzvrcontroller.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/idlemenustate.h"
#include "menustates/menustatemachine.h"
#include "virtualdisplay/virtualdisplay.h"
#include "virtualdisplay/virtualdisplaylayout.h"
#include "benchconditions.h"

namespace {

constexpr int k_width = 1280;
constexpr int k_height = 720;
// The presenter's slot and menu (the volume menu) as the room shares them.
constexpr int k_presenter = 1;
constexpr uint16_t k_shared = k_presenter * 256 + DenseVoxelActionMenuState::k_menuId;

}  // namespace

int main() {
    int width = 0, height = 0;
    auto window = OpenMenuBench(k_width, k_height, width, height);
    if (!window) return 1;
    const float dt = 1.0f / 90.0f;
    const int warmup = 30, frames = 300;

    BenchVolume volume;
    KZ::Camera camera;

    // The reference: the volume menu open on this user's own stack and display.
    KZ::EventManager localEvents;
    VirtualDisplay localDisplay;
    InitBenchDisplay(localDisplay);
    localDisplay.SetMode(VirtualDisplayLayout::k_headset);
    MenuStateMachine local(&localDisplay);
    if (!OpenVolumeMenu(local, localEvents, volume.services, width, height)) return 1;

    // The mirror: this user idles while the presenter's volume menu stands where the local one
    // does (both displays where the local one's handle is), both of the presenter's hands
    // pointing into it along their tilted pointers.
    const glm::mat4 menuAt = localDisplay.GetHandleObjectTransfrom();
    localDisplay.SetHandleObjectTransform(menuAt);
    KZ::EventManager mirrorEvents;
    VirtualDisplay ownDisplay, secondDisplay;
    InitBenchDisplay(ownDisplay);
    ownDisplay.SetMode(VirtualDisplayLayout::k_headset);
    InitBenchDisplay(secondDisplay);
    secondDisplay.SetMode(VirtualDisplayLayout::k_headset);
    int lasers = 0;
    MenuStateMachine mirror(&ownDisplay);
    MenuMachineServices s;
    s.events = &mirrorEvents;
    s.clientState = [] { return int32_t{2}; };
    s.userId = [] { return int32_t{2}; };
    s.sharedMenuState = [] { return k_shared; };
    s.sharedMenuTransform = [&] { return menuAt; };
    // Both hands from the main band's axis straight ahead (the grip's tilt taken back out),
    // wherever the display stands.
    s.handTransform = [&](int, bool) {
        const glm::mat4 band = secondDisplay.GetDisplayTransform() * secondDisplay.GetLayout().GetViewTransform(0);
        glm::mat4 hand(glm::mat3(band) * glm::transpose(KZ::VR::k_gripTilt3));
        hand[3] = band[3];
        return hand;
    };
    s.radialOpenMask = [](bool) { return 0u; };
    s.radialSelection = [](int, bool) { return uint8_t{0}; };
    s.toolName = [](int, bool) -> const std::string* { return nullptr; };
    s.worldVersion = [] { return int32_t{24}; };
    s.clientSlots = [] { return (1u << k_presenter) | (1u << 2); };
    s.narrationPlaying = [] { return false; };
    s.drawTools = [] { return true; };
    s.addLaserLine = [&](const glm::vec3&, const glm::vec3&) { ++lasers; };
    mirror.BindInputs(std::move(s));
    mirror.Services().Hand(volume.services);
    mirror.SetRemoteDisplay(&secondDisplay);
    mirror.PushState<StartupMenuState>(1);
    mirror.PushState<IdleMenuState>();
    mirror.SetScreenBufferSizes({width, height, width, height});
    mirror.ShowRemoteMenuState(k_shared);
    if (!mirror.GetRemoteState() || !mirror.GetRemoteState()->GetRoot()) {
        std::fprintf(stderr, "The mirrored volume menu was not made\n");
        return 1;
    }

    auto localFrame = [&] { DrawMenuFrame(local, dt, camera, width, height); };
    auto mirrorFrame = [&] {
        mirror.ShowRemoteMenuState(k_shared);
        DrawMenuFrame(mirror, dt, camera, width, height);
    };

    MenuBenchSamples shown, mirrored;
    uint64_t shownAllocations = 0, mirroredAllocations = 0;
    int shownRedraws = 0, mirroredRedraws = 0;
    const uint64_t drawsBefore = mirror.GetRemoteMenuDraws();
    for (int i = 0; i < warmup + frames; ++i) {
        if (i == warmup) {
            shown.Clear();
            mirrored.Clear();
            shownAllocations = mirroredAllocations = 0;
            lasers = 0;
        }
        if (i >= warmup) {
            shownRedraws += local.GetLastViewDraw(0) == 2;
            mirroredRedraws += mirror.GetLastViewDraw(8) == 2;
        }
        TimeInTurns(i, localFrame, shown, shownAllocations, mirrorFrame, mirrored, mirroredAllocations);
    }
    const uint64_t draws = mirror.GetRemoteMenuDraws() - drawsBefore;
    if (draws != uint64_t(warmup + frames) || mirror.GetRemoteStateCreations() != 1) {
        std::fprintf(stderr, "The mirror was drawn in %llu of %d frames, made %d times\n",
                     static_cast<unsigned long long>(draws), warmup + frames, mirror.GetRemoteStateCreations());
        return 1;
    }

    const double mirroredMedian = mirrored.Percentile(50), shownMedian = shown.Percentile(50);
    std::printf("volume menu of a 4-channel project, %d x %d window, headset layout\n", width, height);
    std::printf("mirrored (second display, %.2f laser lines per frame): %.1f us per frame (p99 %.1f, spread %.1f us), "
                "%.2f allocations per frame\n",
                static_cast<double>(lasers) / frames, mirroredMedian, mirrored.Percentile(99), mirrored.Spread(),
                static_cast<double>(mirroredAllocations) / frames);
    std::printf("reference, the same menu shown locally: %.1f us per frame (p99 %.1f, spread %.1f us), %.2f "
                "allocations per frame\n",
                shownMedian, shown.Percentile(99), shown.Spread(), static_cast<double>(shownAllocations) / frames);
    std::printf("menu view drawn again whole in %d (mirrored) and %d (local) of %d frames\n", mirroredRedraws, shownRedraws,
                frames);
    std::printf("ratio mirrored / local: %.2fx (goal 1.2x)\n", mirroredMedian / shownMedian);
    BenchConditions::PrintLoad();
    return 0;
}
