#pragma once
// Constant tables shared by every part of the engine: the controller tilt, the named
// annotation colours and the indexed palette.
#include <string>
#include <vector>

#include <glm/glm.hpp>

// Rotation by -30 degrees about x, with an all-zero fourth column (no translation).
extern const glm::mat4 k_tiltMatrix;
extern const glm::mat3 k_tiltMatrix3;

// Seven annotation colours and their names, index for index.
extern const std::vector<std::string> k_colorNames;
extern const std::vector<glm::vec4> k_colors;

// 231 distinct colours (0 to 255 per component); colour 0 is white.
extern const std::vector<int> k_indexColorsR;
extern const std::vector<int> k_indexColorsG;
extern const std::vector<int> k_indexColorsB;

// Colour number i modulo 231, the index taken as an unsigned 64-bit value.
glm::vec3 GetIndexedColor(int i);
glm::vec4 GetIndexedColorRGBA(int i);
glm::ivec3 GetIndexedColorInt(int i);
glm::ivec4 GetIndexedColorIntRGBA(int i);
// Eight lowercase hexadecimal digits: red, green, blue, then "ff".
std::string GetIndexedColorHex(int i);
