#pragma once
// Registers the tools that probe the volume by hand (the ray caster and the DVID slice tool)
// with the services they reach of the session.
class ComponentRegistry;
class Core;

void RegisterProbeTools(ComponentRegistry& registry, Core& core);
