/*
 * Translates between the ids, names and RGB values of the named colours by searching or indexing
 * two constant tables. The id is the index into both, so their first seven entries must keep the
 * same order.
 */
#include "regions/roimanager/colortables.h"

namespace {

constexpr int k_namedColorCount = 9;
constexpr const char* k_colorNames[k_namedColorCount] = {"Red",  "Orange", "Yellow", "Green",  "Cyan",
                                                           "Blue", "Violet", "Eraser", "Unknown"};
constexpr int k_colorValues[7][3] = {{240, 0, 15},  {255, 127, 0}, {255, 240, 15}, {0, 240, 15},
                                     {0, 255, 255}, {0, 0, 255},   {139, 0, 139}};

}  // namespace

int GetOnionColorByName(const std::string& name) {
    for (int id = 0; id < k_namedColorCount; ++id)
        if (name == k_colorNames[id]) return id;
    // The index of "Unknown", so a missing name and the name "Unknown" itself give the same id.
    return 8;
}

int GetOnionColorByValue(const glm::ivec3& rgb) {
    for (int id = 0; id < 7; ++id)
        if (rgb == glm::ivec3(k_colorValues[id][0], k_colorValues[id][1], k_colorValues[id][2])) return id;
    return 8;
}

std::string GetOnionColorName(int id) { return id >= 0 && id < k_namedColorCount ? k_colorNames[id] : ""; }

glm::ivec3 GetOnionColorValue(int id) {
    // "Eraser" and "Unknown" have no RGB entry and give black.
    if (id < 0 || id >= 7) return glm::ivec3(0);
    return glm::ivec3(k_colorValues[id][0], k_colorValues[id][1], k_colorValues[id][2]);
}
