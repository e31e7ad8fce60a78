// The configuration menu open on the desktop at 1280 x 720: one frame through the menu state
// machine (the menu's update, the layout of view 0, the tree drawn into the view's target and
// over the window) with the Audio tab shown (its device poll five times a second against
// listed devices, its level meter) against the same frame with the General tab, in turns in
// the same run, in microseconds (median, p10-p90 spread) and heap allocations of the frame's
// thread per frame after warm-up. Run under xvfb-run from the build's bench folder.
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "allocationcounter.h"
#include "timedframe.h"
#include "menuwindow.h"
#include "configsettings/configmanager.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzeventmanager.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "menustates/configmenustate.h"
#include "menustates/configmenuservices.h"
#include "menustates/menustatemachine.h"
#include "virtualdisplay/virtualdisplay.h"
#include "benchconditions.h"

namespace {

// One menu on its own display, opened on a tab.
struct OpenMenu {
    KZ::EventManager events;
    VirtualDisplay display;
    std::unique_ptr<MenuStateMachine> machine;
    ConfigMenuState* menu = nullptr;

    OpenMenu(int width, int height, const char* tabButton) {
        display.Init(30, 2, {1.175f, 0.4f}, 0.5f, {96, 96});
        machine = std::make_unique<MenuStateMachine>(&display);
        MenuMachineServices services;
        services.events = &events;
        machine->BindInputs(services);
        ConfigMenuServices config;
        ConfigAudioServices& audio = config.audio;
        audio.listInputs = [] { return std::vector<std::string>{"Microphone (USB Audio Device)", "Headset (Blue)"}; };
        audio.listOutputs = [] { return std::vector<std::string>{"Speakers (Realtek Audio)", "Headset (Blue)"}; };
        audio.currentInput = [] { return std::string("Headset (Blue)"); };
        audio.currentOutput = [] { return std::string("Headset (Blue)"); };
        audio.captureAmplitude = [] { return 400; };
        machine->Services().Hand(config);
        machine->PushState<StartupMenuState>(1);
        menu = machine->PushState<ConfigMenuState>();
        MenuEvent press;
        press.action = tabButton;
        press.inProgress = false;
        events.SendEvent(press, MenuMask::k_state);
        machine->SetScreenBufferSizes({width, height, width, height});
    }
};

}  // namespace

int main() {
    LoggingFunc = nullptr;
    int width = 0, height = 0;
    auto window = OpenMenuWindow(1280, 720, width, height);
    if (!window) return 1;
    KZ::TextureManager::GetInstance().SetSearchPath("Textures/");
    ConfigManager::SetBoolVariable("demoMode", false);
    const float dt = 1.0f / 90.0f;
    const int warmup = 60, frames = 900;

    OpenMenu audio(width, height, "button_audioTab");
    OpenMenu general(width, height, "button_generalTab");
    if (audio.menu->GetCurrentTab() != ConfigMenuState::k_audio || general.menu->GetCurrentTab() != 0) {
        std::fprintf(stderr, "The configuration menus did not open on their tabs\n");
        return 1;
    }
    KZ::Camera camera;
    auto frameOf = [&](OpenMenu& open) {
        return [&] {
            open.machine->Update(dt, &camera);
            open.machine->PreDrawGUIStates();
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, width, height);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            open.machine->DrawGUIStates(&camera);
        };
    };
    auto audioFrame = frameOf(audio);
    auto generalFrame = frameOf(general);
    MenuBenchSamples audioSamples, generalSamples;
    uint64_t audioAllocations = 0, generalAllocations = 0;
    TimeRoundsInTurns(warmup, frames, audioFrame, audioSamples, audioAllocations,
                      generalFrame, generalSamples, generalAllocations);
    const double audioMedian = audioSamples.Percentile(50), generalMedian = generalSamples.Percentile(50);
    std::printf("configuration menu, %d x %d window, %d frames each, in turns\n", width, height, frames);
    std::printf("Audio tab: %.1f us per frame (p10-p90 spread %.1f us), %.3f allocations per frame\n", audioMedian,
                audioSamples.Spread(), static_cast<double>(audioAllocations) / frames);
    std::printf("General tab (reference): %.1f us per frame (spread %.1f us), %.3f allocations per frame\n",
                generalMedian, generalSamples.Spread(), static_cast<double>(generalAllocations) / frames);
    std::printf("ratio Audio / General: %.3fx (goal within 5 %%)\n", audioMedian / generalMedian);
    BenchConditions::PrintLoad();
    return 0;
}
