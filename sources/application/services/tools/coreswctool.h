#pragma once
// Registers the skeleton tracing tool with the session's objects that it reaches.
class ComponentRegistry;
class Core;

void RegisterSWCToolForCore(ComponentRegistry& registry, Core& core);
