#pragma once
// What the time-lapse and readout tools show, as a test reads it: the controller displays'
// lines and pictures, the crosshair they move, the onion tracker's menu controls, and `qvistor
// draw-text`, which draws lines with the text engine as a display does.
#include <string>

class Core;

namespace QvApp {

// After a controller script: the right hand's display lines ("Controller display: A | B"),
// its texture written as PNG beside `screenshot` (NAME-display.png, when a screenshot was
// asked for) and the open project's crosshair ("Crosshair: shown|hidden X Y Z").
void PrintControllerDisplays(Core& core, const std::string& screenshot);
// While the right hand holds the onion tracker: "Control 2 color_series_checkbox ..." and each
// colour option as "Control 2 onion_color_N ..." for a script to aim at.
void PrintOnionMenu(Core& core);

// `qvistor draw-text OUT.png WxH [--font NAME] [--at X,Y] [--convert] TEXT ...`: each TEXT
// drawn white on black with the options before it (the font holds for the texts after; --at
// and --convert only for the next), window hidden. A text without --at starts a line below the
// text before it; the first at the top left, its first baseline one ascent down.
int DrawTextCommand(int argc, char** argv);

}  // namespace QvApp
