#pragma once
// A small three-dimensional cross: three axis-aligned segments through `centre`, each
// 2 x halfLength long, drawn with `renderer` and shared as line runs through `sync`.
// Marks a place in the scene (an eraser's cursor and the point it would take, a label's
// target). Colour is red, green, blue, alpha in 0..255.
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class GeometryRenderer;
class LineRunSync;

void DrawCrosshair(GeometryRenderer& renderer, LineRunSync& sync, const glm::vec3& centre, float halfLength,
                   float size, const glm::ivec4& colour);
