#pragma once
// What the help menu uses of the session: the presentation manager and the narration player.
#include "menustates/helpmenuservices.h"

struct SessionObjects;

HelpMenuServices MakeHelpMenuServices(const SessionObjects& objects);
