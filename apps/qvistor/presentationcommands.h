#pragma once

namespace QvApp {

// `qvistor presentations list|create TITLE NARRATION...|import FILE|export PATH DESTINATION|
// remove PATH`: the presentation library in the program-data folder. argv[0] is the command;
// returns the process exit code.
int PresentationsCommand(int argc, char** argv);
// `qvistor presentation-video TITLE [--resolution N]`: the library's presentation TITLE played
// in the engine's window (hidden under Xvfb) while it is captured into the H.264/AAC video
// TITLE.mp4 (TITLE2.mp4 ... when taken) in the videos folder; prints its path.
int PresentationVideo(int argc, char** argv);

}  // namespace QvApp
