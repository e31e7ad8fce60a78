#pragma once
// What the hand tools that probe the volume left after a scripted view: the ray caster's
// site, its saved sites, the readings of the right hand's ray caster menu, the export it
// wrote, and the DVID grabber's slice.
class Core;

namespace QvApp {

void PrintProbeTools(Core& core);

}  // namespace QvApp
