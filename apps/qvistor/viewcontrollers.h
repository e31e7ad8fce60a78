#pragma once
#include <string>

#include "kzframework/kzresult.h"

class ExecutionDriver;

namespace QvApp {

// The script's text; the reason for a file that cannot be read, is no regular file (a FIFO, a
// device, a folder) or is larger than 4 MiB.
KZ::Result<std::string> ReadControllerScriptFile(const std::string& path);

// `view --controllers SCRIPT`: installs the scripted OpenVR runtime, enters the OpenVR state
// and replays the script's poses and buttons at 60 steps a second, one step per frame, for
// `frames` frames (0: until the script is over, then 30 more). Prints where the menus stand
// once the display is placed, which tools the hands hold and where the display ended.
// A bad line stops the replay with its number; the engine runs on. False when the headset
// state could not be entered.
// With a screenshot path the window's picture after the script is written there (and, when
// asked, the matrices it was drawn with are printed first). With frameTimes every frame's
// update and draw time is printed at the end, for benchmarks. In a room (inRoom) the script's
// clock never runs ahead of the wall clock, on which the other engines live: a frame quicker
// than its step waits out the rest instead of drawing more.
bool RunControllerScript(ExecutionDriver& driver, const std::string& scriptText, int frames,
                         const std::string& screenshot = {}, bool printProjection = false, bool frameTimes = false,
                         bool inRoom = false);

}  // namespace QvApp
