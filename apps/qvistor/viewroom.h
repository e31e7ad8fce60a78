#pragma once
// What a `view` joined to a room says of the shared render as it changes, for the window
// tests with two engines: the update records it sent per shared project field, the open
// project's current render with its float parameters and transfer-function stops, and the
// shared project name and uniforms the room's state holds, the ray caster's saved sites, and
// the surroundings this engine shows (room, sky, table and chairs), and the other users'
// freehand strokes this engine took from the room (nodes per stroke, where they stand, and
// how many strokes its last frame drew), and the number of mask strokes it took and painted.
#include <cstdint>
#include <string>

class Core;

namespace QvApp {

// Prints `line` (and keeps it as `last`) when it differs from `last`.
void SayIfChanged(std::string& last, const std::string& line);

class RoomReporter {
public:
    // Once a frame with the sky the last scene pass drew; says nothing while the engine is
    // in no room.
    void Report(Core& core, int32_t drawnSky);

private:
    std::string m_sent;
    std::string m_render;
    std::string m_function;
    std::string m_shared;
    std::string m_rayCaster;
    std::string m_surroundings;
    std::string m_cutPlanes;
    std::string m_plot;
    std::string m_strokes;
    std::string m_strokePlaces;
    std::string m_strokesDrawn;
    std::string m_meshSet;
    std::string m_maskStrokes;
};

}  // namespace QvApp
