#pragma once
// What the avatars and the user-geometry synchroniser reach of the session, built from Core's
// objects and read afresh at every call.
#include "avatarmanager/avatarmanager.h"
#include "multiplayer/usergeometrysync.h"

class Core;

AvatarManager::Services MakeAvatarServices(Core& core);
UserGeometrySync::Services MakeUserGeometryServices(Core& core);
