#pragma once
// What a scripted `view` says of the panels on the wrist and the room's screen as they
// change: the flip menu opening and closing (with where its buttons float, so that a script
// can grab them), what the room's screen shows after the board was read back, and at the
// end the microphone button's state.
#include <string>

class Core;

namespace QvApp {

class PanelReporter {
public:
    // Once a frame.
    void Report(Core& core);
    // After the last frame.
    static void PrintAtTheEnd(Core& core);

private:
    bool m_flipOpen = false;
    int m_boardReadbacks = 0;
};

}  // namespace QvApp
