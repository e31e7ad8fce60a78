#pragma once
// What the meeting room reaches of the session, built from Core's objects: Core's own room
// and a room a host builds beside it are wired alike.
#include "roommanager/roommanager.h"

class Core;

RoomManager::Services MakeRoomServices(Core& core);
