#pragma once
// What a `view` says of the menus other users show it, for the window tests with two engines:
// the presenter's menu mirrored on the second display (who, which menu, whether it was drawn),
// the presenter's laser lines onto it, the radial menus other users opened and where, and this
// engine's own menu stack and voice rule beside them (which the mirror must leave alone).
#include <cstdint>
#include <string>

class Core;

namespace QvApp {

class MirrorReporter {
public:
    // Once a frame; each line is said when it changes.
    void Report(Core& core);

private:
    std::string m_mirror;
    std::string m_lasers[2];
    std::string m_radials;
    std::string m_own;
    uint64_t m_draws = 0;
    bool m_active = false;
};

}  // namespace QvApp
