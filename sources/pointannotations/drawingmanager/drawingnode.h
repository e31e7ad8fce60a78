#pragma once
// One node of a freehand stroke and its 50-byte little-endian wire form, as it travels in
// the shared state (one node per user slot) and in update packets.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "kzframework/kzfilesystem/kzfilehandle.h"

struct DrawingNode {
    enum Kind : int32_t { None = 0, Point = 1, Erase = 2, Clear = 3 };
    enum Brush : int32_t { Plane = 0, Cube = 1 };

    glm::vec3 position{0.0f};  // project coordinates; an erase node's sphere centre
    glm::vec3 normal{0.0f};    // brush orientation in project axes, not necessarily unit
    glm::vec3 color{0.0f};     // 0 to 255
    float size = 0.0f;         // brush width, or an erase node's radius, in project units
    uint16_t strokeId = 0;
    int32_t kind = None;
    int32_t brushType = Plane;
};

constexpr uint64_t k_drawingNodeBytes = 50;

// An int32 count, then that many 50-byte nodes, read from the file's position. A negative
// count, or one the bytes left in the file cannot hold, fails before anything is allocated
// and leaves `nodes` untouched (logged as an IO error).
bool ReadDrawingNodes(KZ::FileHandle file, std::vector<DrawingNode>& nodes);
bool WriteDrawingNodes(const KZ::FileHandle& file, const std::vector<DrawingNode>& nodes);
// Every float is finite: what a peer sends is checked before it is drawn or compared.
bool IsFiniteNode(const DrawingNode& node);
