/*
 * Holds the cut planes' colours in order of use, starting from a fixed palette. LoadColors
 * replaces the whole palette or leaves it untouched, and MoveColorToBack reorders it in memory
 * without writing to the database.
 */
#include "projects/cutplanemanager.h"

#include <algorithm>
#include <string>
#include <vector>

#include "kzframework/kzassert.h"
#include "projectfileio/dbaccessor.h"

CutPlaneManager::CutPlaneManager()
    : m_colors{glm::vec4(255, 51, 51, 255),  glm::vec4(0, 102, 0, 255),   glm::vec4(255, 153, 51, 255),
               glm::vec4(255, 0, 255, 255),  glm::vec4(255, 255, 51, 255), glm::vec4(0, 255, 0, 255),
               glm::vec4(0, 0, 255, 255),    glm::vec4(255, 153, 204, 255), glm::vec4(0, 255, 255, 255),
               glm::vec4(127, 0, 255, 255)} {}

glm::vec4 CutPlaneManager::GetColor(int index) const {
    return index >= 0 && index < k_colorCount ? m_colors[size_t(index)] : m_colors[0];
}

void CutPlaneManager::LoadColors(ProjectIO::DBAccessor& database) {
    std::string key;
    if (!database.MakeExperimentKey("cutPlanesColorList", key)) return;
    const std::vector<glm::vec4> stored = database.GetVec4List(key, {});
    if (stored.empty()) return;
    // A list of another length cannot say which plane a colour belongs to.
    if (stored.size() != m_colors.size()) {
        Print(LogWarning, "Cut-plane colours: %zu stored colours ignored (ten expected)", stored.size());
        return;
    }
    std::copy(stored.begin(), stored.end(), m_colors.begin());
}

void CutPlaneManager::MoveColorToBack(int index) {
    if (index < 0 || index >= k_colorCount) return;
    // Rotating left by one closes the gap and keeps the order of the others: for index 7, colours
    // 7, 8, 9 become 8, 9, 7. Index 9 is already last, so nothing moves.
    std::rotate(m_colors.begin() + index, m_colors.begin() + index + 1, m_colors.end());
}
