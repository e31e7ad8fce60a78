#pragma once
// The annotation records that travel in update records and sections. The counting-point,
// measurement and onion-track records are the project's own (the managers keep them in that
// form); the others belong to tools and panels that sit above shared state, so their wire
// form is defined here and those owners fill it.
#include <cstdint>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "projectfileio/annotationrecords.h"

namespace StateSync {

using ColorPoint = ProjectIO::ColorPointRecord;     // 20 bytes
using Anchor = ProjectIO::AnchorRecord;             // five floats
using AngleAnchor = ProjectIO::AngleRecord;         // ten floats
using OnionPointSeries = ProjectIO::OnionSeriesRecord;  // 16 + 16 per frame

// The decorations are the project's own records (88 and 72 bytes on the wire; the
// selection flag stays local).
using Arrow = ProjectIO::ArrowRecord;
using Box = ProjectIO::BoxRecord;

// One segment drawn on the tablet's whiteboard, in texture pixels; 36 bytes.
struct WhiteboardStroke {
    int32_t startX = 0, startY = 0, endX = 0, endY = 0;
    int32_t red = 0, green = 0, blue = 0, alpha = 0;
    float radius = 1.0f;
};

// A region-of-interest brush stroke; 84 bytes. The code holds the mask index in its low
// 16 bits and the tool's flag bits above.
struct MaskStroke {
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t operation = 0;
    float brush[16] = {};
};

// The latest free-drawing node of one user; 50 bytes.
struct DrawingNode {
    glm::vec3 position{0.0f};
    float brush[3] = {0.0f, 0.0f, 0.0f};
    glm::vec3 color{0.0f};
    float width = 0.0f;
    uint16_t stroke = 0;  // 65535 in an erase node
    int32_t kind = 0;     // 1 add to the stroke, 2 erase near the position, 3 clear
    int32_t brushType = 0;
};

}  // namespace StateSync
