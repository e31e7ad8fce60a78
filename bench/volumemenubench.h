#pragma once
// The volume menu as the menu benchmarks open it: over a four-channel fake project, on a
// display placed as the headset's menus are, the machine bound to `events` on its display,
// the menu opened from the project's idle state with the menu button and the window's size
// as the screen's; one frame of a machine drawn over the window.
#include <epoxy/gl.h>

#include <cstdio>

#include "kzframework/kzcamera.h"
#include "kzframework/kzeventmanager.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/fakevolumeproject.h"
#include "menustates/idlemenustate.h"
#include "menustates/menustatemachine.h"
#include "virtualdisplay/virtualdisplay.h"

// A four-channel project and the volume menu's services that show it.
struct BenchVolume {
    BenchVolume() {
        services.currentProject = [this]() -> VolumeMenuProject* { return &project; };
        services.firstProject = services.currentProject;
    }
    BenchVolume(const BenchVolume&) = delete;
    BenchVolume& operator=(const BenchVolume&) = delete;

    MenuTest::FakeProject project{"Bench", 4, 1};
    VolumeMenuServices services;
};

inline void InitBenchDisplay(VirtualDisplay& display) { display.Init(30, 2, {1.175f, 0.4f}, 0.5f, {96, 96}); }

// False (with a message) when the menu did not open.
inline bool OpenVolumeMenu(MenuStateMachine& machine, KZ::EventManager& events, const VolumeMenuServices& volume,
                           int width, int height) {
    MenuMachineServices services;
    services.events = &events;
    machine.BindInputs(services);
    machine.SetVolumeMenuServices(volume);
    machine.PushState<StartupMenuState>(1);
    machine.PushState<IdleMenuState>();
    machine.OnMenuButton();
    auto* menu = dynamic_cast<DenseVoxelActionMenuState*>(machine.GetCurrentState());
    if (!menu || !menu->GetRoot()) {
        std::fprintf(stderr, "The volume menu did not open\n");
        return false;
    }
    machine.SetScreenBufferSizes({width, height, width, height});
    return true;
}

// One frame of the machine: its update, the views' targets drawn, the window cleared and the
// states drawn over it.
inline void DrawMenuFrame(MenuStateMachine& machine, float dt, KZ::Camera& camera, int width, int height) {
    machine.Update(dt, &camera);
    machine.PreDrawGUIStates();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    machine.DrawGUIStates(&camera);
}
