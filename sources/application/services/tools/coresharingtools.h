#pragma once
// Registers the hand tools that share and present (multiplayer, camera, drone director) with
// the session's objects that they reach.
class ComponentRegistry;
class Core;

void RegisterSharingTools(ComponentRegistry& registry, Core& core);
