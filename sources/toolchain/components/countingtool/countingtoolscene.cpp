/*
 * Keeps the tool's colour id with one step of undo, and words the controller's display from a
 * colour and the project's point counts.
 */
#include "toolchain/components/countingtool/countingtoolscene.h"

#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "toolchain/components/countingtool/countingtrigger.h"

void CountingToolScene::Init(const pugi::xml_node& element) {
    DefaultToolScene::Init(element);
    m_color = 0;
    m_previousColor = 0;
}

// The id is stored unreduced. From colour 2, SetColor(7) answers 2 and RestoreColor brings 2 back,
// but a second SetColor(7) makes 7 the colour to restore.
int32_t CountingToolScene::SetColor(int32_t id) {
    const int32_t old = m_color;
    m_previousColor = m_color;
    m_color = id;
    return old;
}

std::vector<std::string> CountingToolScene::DisplayLines(int32_t colour, const CountingPointManager* points) {
    if (colour == k_eraserColour) return {"<c#aa2222ff>ERASER MODE</c>"};
    // Stays 0 without points, or when the map has no entry for the colour.
    int count = 0;
    if (points) {
        const std::map<int, int> counts = points->GetCountMap();
        const auto found = counts.find(colour);
        if (found != counts.end()) count = found->second;
    }
    return {"<c#a0a010ff>Color:</c> " + CountingPointManager::GetColorNameByID(colour),
            "<c#a0a010ff>Count:</c> " + std::to_string(count)};
}
