#pragma once
// What the teleprompter reaches of the session, and the teleprompter as the podium's buttons
// see it.
#include <memory>

#include "panels/teleprompter.h"

class Core;
class PodiumTeleprompter;

Teleprompter::Services MakeTeleprompterServices(Core& core);
std::shared_ptr<PodiumTeleprompter> MakePodiumTeleprompter(Teleprompter& teleprompter);
