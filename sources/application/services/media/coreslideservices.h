#pragma once
// The slide deck's links to the session: the supplemental library, the card manager, the
// room's display screen, the narration player, the podium's preview and the workers.
#include "capture/supplementalfilemanager/supplementalfilemanager.h"

class Core;

void AddSlideServices(Core& core, SupplementalFileManager::Services& services);
