#pragma once
// What the launch-link handler reaches of the session, built from Core's objects.
#include "application/services/host/ddehandler.h"

class Core;

DDEHandler::Services MakeDDEServices(Core& core);
