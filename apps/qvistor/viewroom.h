#pragma once
// What a `view` joined to a room says of the shared render as it changes, for the window
// tests with two engines: the update records it sent per shared project field, the open
// project's current render with its float parameters and transfer-function stops, and the
// shared project name and uniforms the room's state holds, and the ray caster's saved sites.
#include <string>

class Core;

namespace QvApp {

class RoomReporter {
public:
    // Once a frame; says nothing while the engine is in no room.
    void Report(Core& core);

private:
    std::string m_sent;
    std::string m_render;
    std::string m_function;
    std::string m_shared;
    std::string m_rayCaster;
    std::string m_cutPlanes;
};

}  // namespace QvApp
