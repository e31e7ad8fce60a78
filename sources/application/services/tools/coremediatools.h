#pragma once
// Registers the recording tools of the hand (narrator, voice recorder, key frames) with the
// services they reach of the session.
class ComponentRegistry;
class Core;

void RegisterMediaTools(ComponentRegistry& registry, Core& core);
