#pragma once
// What the head-up display and the monitor laser reach of the session, built from Core's
// objects.
#include "application/frame/hud.h"
#include "application/frame/monitorlaser.h"

class Core;

HUD::Services MakeHUDServices(Core& core);
MonitorLaser::Services MakeMonitorLaserServices(Core& core);
