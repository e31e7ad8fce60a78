#pragma once
// What the launch-link handler reaches of the session, built from Core's objects.
#include "ddehandler.h"

class Core;

DDEHandler::Services MakeDDEServices(Core& core);
