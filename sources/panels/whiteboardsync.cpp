#include "panels/whiteboardsync.h"

#include <algorithm>
#include <cstring>

#include "kzframework/kzassert.h"

bool WhiteboardSync::Extends(const uint8_t* data, size_t size) const {
    constexpr size_t k_count = sizeof(uint32_t);
    if (m_applied.size() < k_count || size <= m_applied.size()) return false;
    return std::memcmp(data + k_count, m_applied.data() + k_count, m_applied.size() - k_count) == 0;
}

size_t WhiteboardSync::Apply(const uint8_t* data, size_t size, WhiteboardCanvas& canvas) {
    if (!data || size == 0) return 0;
    if (size == m_applied.size() && std::memcmp(data, m_applied.data(), size) == 0) return 0;
    // Strokes already on the board are skipped when the section only grew.
    const size_t skip = Extends(data, size) ? (m_applied.size() - sizeof(uint32_t)) : 0;
    // A section that grows a stroke a frame would otherwise cost an allocation a frame.
    if (m_applied.capacity() < size) m_applied.reserve(std::max(size, 2 * m_applied.capacity()));
    m_applied.assign(data, data + size);
    size_t dropped = 0;
    // The whole section is checked (count against bytes, size limit) before any stroke is
    // painted; only the appended part is read into strokes.
    Whiteboard::SectionResult result;
    if (skip > 0) {
        uint32_t count = 0;
        std::memcpy(&count, data, sizeof(count));
        const bool sized = count <= Whiteboard::k_maxStrokes && size - sizeof(uint32_t) == size_t(count) * Whiteboard::k_strokeBytes;
        result = !sized ? (count > Whiteboard::k_maxStrokes ? Whiteboard::SectionResult::TooLarge
                                                             : Whiteboard::SectionResult::CountMismatch)
                        : Whiteboard::SectionResult::Ok;
        if (sized) {
            // The tail as a section of its own.
            const uint32_t added = count - static_cast<uint32_t>(skip / Whiteboard::k_strokeBytes);
            std::vector<uint8_t>& tail = m_applied;  // reuse: its head is rewritten below
            const size_t at = skip;
            uint8_t saved[sizeof(uint32_t)];
            std::memcpy(saved, tail.data() + at, sizeof(saved));
            std::memcpy(tail.data() + at, &added, sizeof(added));
            result = Whiteboard::ReadSection(tail.data() + at, size - at, canvas.GetSize(), m_strokes, dropped);
            std::memcpy(tail.data() + at, saved, sizeof(saved));
        }
    } else {
        result = Whiteboard::ReadSection(data, size, canvas.GetSize(), m_strokes, dropped);
    }
    if (result != Whiteboard::SectionResult::Ok) m_strokes.clear();
    if (result != m_lastResult || dropped != m_lastDropped) {
        if (result != Whiteboard::SectionResult::Ok)
            Print(LogWarning, "Whiteboard: the shared strokes are refused (%s)", Whiteboard::Describe(result));
        else if (dropped > 0)
            Print(LogWarning, "Whiteboard: %zu shared strokes off the board or malformed are left out", dropped);
    }
    m_lastResult = result;
    m_lastDropped = dropped;
    for (const Whiteboard::Stroke& stroke : m_strokes) canvas.Paint(stroke);
    return m_strokes.size();
}
