#pragma once
// What the head-up display and the monitor laser reach of the session, built from Core's
// objects.
#include "hud.h"
#include "monitorlaser.h"

class Core;

HUD::Services MakeHUDServices(Core& core);
MonitorLaser::Services MakeMonitorLaserServices(Core& core);
