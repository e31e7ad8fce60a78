#pragma once
// What a card manager of the session needs: the volume library its restores open projects
// from, the frame thread's posted work and the task manager's front of the queue for saves.
#include "cards/cardmanager.h"

class VolumeLibrary;

CardManager::Services MakeCardManagerServices(VolumeLibrary* library);
