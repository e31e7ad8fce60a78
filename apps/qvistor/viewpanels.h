#pragma once
// What the flip menu, the podium and the teleprompter show during a scripted view: where the
// buttons a hand can grab stand (once they appear), the teleprompter's script and scroll as
// they change, and at the end the teleprompter's target as a picture beside the window's.
#include <string>

class Core;

namespace QvApp {

class PanelReporter {
public:
    explicit PanelReporter(Core& core) : m_core(core) {}
    // After each frame's update and draw.
    void Frame(int frame);
    // After the last frame; with a screenshot path the teleprompter's target (when shown) is
    // written beside it as PATH.teleprompter.png, rows from the panel's top.
    void End(const std::string& screenshot);

private:
    void PrintTeleprompter(const char* what, int frame);

    Core& m_core;
    bool m_flipOpen = false;
    bool m_podiumShown = false;
    int m_podiumPlacedFrame = -1;
    int m_handlePlacedFrame = -1;
    bool m_teleprompterShown = false;
    bool m_autoScroll = false;
    std::string m_script;
};

}  // namespace QvApp
