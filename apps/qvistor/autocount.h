#pragma once

namespace QvApp {

// `qvistor auto-count PROJECT [options]`: the project's objects counted by the engine's
// automatic counter (window hidden); argv[0] is the command; returns the exit code.
int AutoCount(int argc, char** argv);

}  // namespace QvApp
