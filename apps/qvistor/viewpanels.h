#pragma once
// What a scripted `view` says of the panels as they change: the flip menu opening and closing
// (with where its buttons float, so that a script can grab them), where the podium's buttons
// and the teleprompter's handle stand once they appear, the teleprompter's script and scroll,
// what the room's screen shows after the board was read back, the narration player's state
// and its playback time (each half second) as they change; at the end the microphone
// button's state and the teleprompter's target as a picture beside the window's.
#include <string>

#include "kzframework/kzstatus.h"

class Core;

namespace QvApp {

class PanelReporter {
public:
    explicit PanelReporter(Core& core) : m_core(core) {}
    // After each frame's update and draw.
    void Frame(int frame);
    // After the last frame: the flip menu's microphone button.
    void PrintMute();
    // After the last frame; with a screenshot path the teleprompter's target (when shown) is
    // written beside it as PATH.teleprompter.png, rows from the panel's top; a failure when
    // that picture could not be written.
    [[nodiscard]] KZ::Status End(const std::string& screenshot);

private:
    void PrintTeleprompter(const char* what, int frame);
    void PrintRoomScreen();
    void PrintNarrationPlayer();

    Core& m_core;
    bool m_flipOpen = false;
    bool m_podiumShown = false;
    int m_podiumPlacedFrame = -1;
    int m_handlePlacedFrame = -1;
    bool m_teleprompterShown = false;
    bool m_autoScroll = false;
    std::string m_script;
    int m_boardReadbacks = 0;
    int m_narrationState = -1;
    long long m_narrationHalfSeconds = -1;
    std::string m_narrationName;
};

}  // namespace QvApp
