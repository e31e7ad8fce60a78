#pragma once
// What the narration player and the supplemental file manager reach of the session, and the
// podium's narration buttons, built from Core's objects.
#include <memory>

#include "capture/supplementalfilemanager/supplementalfilemanager.h"
#include "narration/narrationplayer.h"
#include "podium/podiumservices.h"

class Core;

NarrationPlayer::Services MakeNarrationServices(Core& core);
SupplementalFileManager::Services MakeSupplementalFileServices(Core& core);
std::shared_ptr<PodiumNarration> MakePodiumNarration(Core& core);
