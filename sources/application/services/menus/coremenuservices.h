#pragma once
// What the menu state machine uses of the session: input and event managers, the
// multiplayer client and the shared world state.
#include "menustates/menumachineservices.h"

class Core;

MenuMachineServices MakeMenuMachineServices(Core& core);

// The shared values the mirror of another user's menu reads, and where its laser lines go.
void AddMirrorServices(Core& core, MenuMachineServices& services);
