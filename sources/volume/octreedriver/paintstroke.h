#pragma once
// Records of the mask passes: one queued brush stroke and one data block that a dilation
// reads. Kept apart so that the renderer's header stays small.
#include <cstdint>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

// 84 bytes, queued by value.
struct PaintStroke {
    glm::vec3 centre{0.0f};
    float radius = 0.0f;
    // Bits 0-7 the mask id, 0x200 erase, 0x400 clear the id's whole mask, 0x1000 paint also
    // where the volume is not visible.
    uint32_t flags = 0;
    glm::mat4 cubeRotation{1.0f};
};
static_assert(sizeof(PaintStroke) == 84, "paint strokes are 84-byte records");
// The name the region-of-interest manager and the shared state give a queued stroke.
using MaskStroke = PaintStroke;

struct DilationSource {
    glm::vec3 boxMin{0.0f};  // normalised block box inside the volume
    glm::vec3 boxMax{0.0f};
    uint32_t texture = 0;  // GL name of the block's data texture
};
