#pragma once
// What the podium reaches of the session, built from Core's objects. Services whose objects
// do not exist yet stay empty, and the podium's buttons for them do nothing.
#include "podium/podiumservices.h"

class Core;

PodiumServices MakePodiumServices(Core& core);
