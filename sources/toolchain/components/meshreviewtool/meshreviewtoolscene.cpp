#include "toolchain/components/meshreviewtool/meshreviewtoolscene.h"

#include "foundation/countingpointmanager/countingpointmanager.h"

std::string MeshReviewToolScene::GetActionName(int32_t index) {
    static const char* const k_names[4] = {"Count", "Delete", "Move", "Change"};
    return index >= 0 && index < 4 ? k_names[index] : std::string();
}

std::array<std::string, 2> MeshReviewToolScene::DisplayLines() const {
    std::array<std::string, 2> lines;
    lines[0] = "Action: <c#a0a010ff>" + GetActionName(m_actionIndex) + "</c>";
    lines[1] = m_colorIndex == 7 ? "<c#aa2222ff>ERASER MODE</c>"
                                 : "Color: <c#a0a010ff>" + CountingPointManager::GetColorNameByID(GetColorIndex()) + "</c>";
    return lines;
}
