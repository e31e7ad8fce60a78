/*
 * Formats the display's text from the values the setters stored: the project check comes first,
 * then the mode chooses between the angle's two lines and the distance's three.
 */
#include "toolchain/components/measuringtool/measuringtoolscene.h"

#include <cstdio>

void MeasuringToolScene::Init(const pugi::xml_node& element) {
    DefaultToolScene::Init(element);
    m_mode = 0;
}

std::vector<std::string> MeasuringToolScene::DisplayLines(bool hasProject) const {
    if (!hasProject) return {"Load Project"};
    // One buffer serves both lengths, since push_back makes a string of its contents before the
    // next snprintf overwrites it.
    char line[96];
    if (m_mode == 1) {
        std::snprintf(line, sizeof line, "Angle: <c#a0a010ff>%1.2f</c>", double(m_angle));
        return {"Angle Mode", line};
    }
    std::vector<std::string> lines{"Distance Mode"};
    std::snprintf(line, sizeof line, "Local: <c#a0a010ff>%1.2f</c>", double(m_localLength));
    lines.push_back(line);
    std::snprintf(line, sizeof line, "Total: <c#a0a010ff>%1.2f</c>", double(m_totalLength));
    lines.push_back(line);
    return lines;
}
