#pragma once

namespace QvApp {

// The narration NAME of the library replayed in the engine's window (hidden under Xvfb) with
// its recorded project open, and rendered into the H.264/AAC video NAME.mp4 (NAME2.mp4 ...
// when taken) in the videos folder; prints its path. argv[0] is the command; returns the
// process exit code.
int NarrationVideo(int argc, char** argv);

}  // namespace QvApp
