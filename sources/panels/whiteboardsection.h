#pragma once
// The shared whiteboard strokes as peers send them (world-state section 13): an unsigned
// 32-bit count followed by that many 36-byte segments. The bytes come from other machines,
// so every count, point, radius and colour is checked before a stroke reaches the board.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

#include "statesync/sharedrecords.h"

namespace Whiteboard {

using Stroke = StateSync::WhiteboardStroke;
constexpr size_t k_strokeBytes = 36;
// A section may hold at most this many strokes (about 2.4 MB); a larger one is refused whole.
constexpr uint32_t k_maxStrokes = 65536;
// The pen is 1 pixel wide; anything above this is no stroke of ours.
constexpr float k_maxRadius = 16.0f;

enum class SectionResult {
    Ok,          // every stroke read (some may have been dropped, see `dropped`)
    Truncated,   // shorter than its count field
    CountMismatch,  // the count does not describe the bytes that follow it exactly
    TooLarge,    // more strokes than k_maxStrokes
};

// A stroke may be painted on a board of `board` pixels: both points on the board, a finite
// radius in (0, k_maxRadius], colour components in 0..255.
bool IsValidStroke(const Stroke& stroke, const glm::ivec2& board);

// Reads the section into `strokes` (cleared first; its capacity is reused). Strokes that are
// not valid on the board are left out and counted in `dropped`. On any result but Ok,
// `strokes` is empty.
SectionResult ReadSection(const uint8_t* data, size_t size, const glm::ivec2& board, std::vector<Stroke>& strokes,
                          size_t& dropped);

// The bytes of one stroke as the section holds them (for our own tests and tools).
void AppendStroke(std::vector<uint8_t>& section, const Stroke& stroke);
// A section of these strokes.
std::vector<uint8_t> MakeSection(const std::vector<Stroke>& strokes);

const char* Describe(SectionResult result);

}  // namespace Whiteboard
