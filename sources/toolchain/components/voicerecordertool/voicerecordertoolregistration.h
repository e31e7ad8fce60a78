#pragma once
// Adds the voice recorder tool's component classes to the registry, with the services they use.
#include "toolchain/components/voicerecordertool/voicerecordertoolservices.h"

class ComponentRegistry;

void RegisterVoiceRecorderTool(ComponentRegistry& registry, const VoiceRecorderToolServices& services);
