#pragma once
// The volume menu as the menu benchmarks open it: over a four-channel fake project, the
// machine bound to `events` on its display, the menu opened from the project's idle state with
// the menu button and the window's size as the screen's.
#include <cstdio>

#include "menuframe.h"
#include "kzframework/kzeventmanager.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/fakevolumeproject.h"
#include "menustates/idlemenustate.h"
#include "menustates/menustatemachine.h"
#include "menustates/volumemenuproject.h"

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

// False (with a message) when the menu did not open.
inline bool OpenVolumeMenu(MenuStateMachine& machine, KZ::EventManager& events, const VolumeMenuServices& volume,
                           int width, int height) {
    MenuMachineServices services;
    services.events = &events;
    machine.BindInputs(services);
    machine.Services().Hand(volume);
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
