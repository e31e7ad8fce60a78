#pragma once
// What the spatial audio scene reaches of the session, built from Core's objects.
#include "audio/audioscene.h"

class Core;

AudioScene::Services MakeAudioSceneServices(Core& core);
