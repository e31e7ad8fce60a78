#pragma once
// The colours of a project's ten cut planes and the two refresh flags of the cut-plane
// tool's plane lists. A deleted plane's colour moves to the back, so it is the last one used
// again.
#include <array>
#include <utility>

#include <glm/vec4.hpp>

namespace ProjectIO {
class DBAccessor;
}

class CutPlaneManager {
public:
    static constexpr int k_colorCount = 10;

    CutPlaneManager();

    // RGBA in 0..255 of colour `index` 0..9; other indexes give the first colour.
    glm::vec4 GetColor(int index) const;
    // The stored list under the experiment's "cutPlanesColorList"; an absent or empty list
    // keeps the colours, a list of another length than ten is ignored with a log line.
    void LoadColors(ProjectIO::DBAccessor& database);
    void MoveColorToBack(int index);
    std::pair<bool, bool> GetRefreshFlags() const { return m_refreshFlags; }
    void SetRefreshFlags(std::pair<bool, bool> flags) { m_refreshFlags = flags; }

private:
    std::pair<bool, bool> m_refreshFlags{true, true};
    std::array<glm::vec4, k_colorCount> m_colors;
};
