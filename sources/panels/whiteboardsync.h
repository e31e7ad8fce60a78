#pragma once
// Brings the shared strokes of the room onto the local board. Each stroke is painted once:
// a section that only grew since the last frame paints its new strokes, one that is the same
// paints nothing, any other (a new server tick) paints what it holds. A section that fails
// its checks paints nothing and is reported once per change.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "panels/whiteboardcanvas.h"
#include "panels/whiteboardsection.h"

class WhiteboardSync {
public:
    // Paints what is new in the section; returns the number of strokes painted.
    size_t Apply(const uint8_t* data, size_t size, WhiteboardCanvas& canvas);
    Whiteboard::SectionResult GetLastResult() const { return m_lastResult; }
    size_t GetLastDropped() const { return m_lastDropped; }

private:
    // Whether the section is the applied one with strokes appended.
    bool Extends(const uint8_t* data, size_t size) const;

    std::vector<uint8_t> m_applied;
    std::vector<Whiteboard::Stroke> m_strokes;
    Whiteboard::SectionResult m_lastResult = Whiteboard::SectionResult::Ok;
    size_t m_lastDropped = 0;
};
