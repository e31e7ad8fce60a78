#pragma once
// The named colours of onion series and point traces: seven colours plus the names
// "Eraser" and "Unknown". The indexed palette is in kzframework/kzconstants.
#include <string>

#include <glm/vec3.hpp>

// Named colours.
int GetOnionColorByName(const std::string& name);
int GetOnionColorByValue(const glm::ivec3& rgb);
std::string GetOnionColorName(int id);
glm::ivec3 GetOnionColorValue(int id);
