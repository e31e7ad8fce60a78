#pragma once
// What a `view` says of the room's users and of the multiplayer tool, for the window tests with
// two engines: each frame (said when it changes) the users the room's state holds with their
// colour, emotion and mute flags, the leader, mirror mode, the slots whose confetti was seen
// streaming, the first confetti burst shown here and the picture on the room's screen; at the
// end, the right hand's multiplayer menu (its list of users and its controls' rectangles), every
// user's head in the room and the voice gains this engine gives the others; the studio camera,
// the right hand's drone director panel and the teleprompter it sets, and the room's screen.
#include <cstdint>
#include <string>

class Core;

namespace QvApp {

class RoomUsersReporter {
public:
    // Once a frame; says nothing while the engine is in no room.
    void Report(Core& core);

private:
    std::string m_users;
    std::string m_confetti;
    std::string m_bursts;
    std::string m_display;
    // The slots whose confetti record was seen streaming.
    uint32_t m_confettiSlots = 0;
};

// After a scripted run.
void PrintSharingTools(Core& core);

}  // namespace QvApp
