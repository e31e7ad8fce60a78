#pragma once
// The published marching-cubes case tables, unchanged; this grid places their corner 1 at +y
// and corner 3 at +x (see the corner table in marchblock.cpp).
#include <array>
#include <cstdint>

namespace MarchingCubes {

// Per cube index: the twelve-bit mask of the edges whose two corners differ.
extern const std::array<uint16_t, 256> k_edgeTable;
// Per cube index: up to five triangles as edge numbers, three each, ended by -1.
extern const std::array<std::array<int8_t, 16>, 256> k_triangleTable;

}  // namespace MarchingCubes
