#pragma once
// What the local IPC channel's commands reach of the session, built from Core's objects.
#include "ipc/ipcservices.h"

class Core;

Ipc::Services MakeIpcServices(Core& core);
