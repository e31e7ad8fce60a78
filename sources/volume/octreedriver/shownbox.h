#pragma once
// The part of a block a render can show. The render's own comparisons (threshold, window,
// surface value; per channel with channel colours) are read back from its program, so that
// what is compared here is exactly what the ray cast compares, and applied to the block's
// value range and cell maxima: a block none of whose values can show needs no pass, and a
// ray through the rest needs only the box around the cells that can show.
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

struct BlockValueRange;
namespace KZ {
class Shader;
}

struct ShowRule {
    // Everything: a program whose comparisons are not known here (or samples that show
    // whatever their value, as under a mask); Strength: a value of channel c shows when
    // value >= atLeast[c] and value > above[c] (threshold start, window start); Surface: an
    // iso-surface, channel 0 at or above atLeast.
    enum class Kind { Everything, Strength, Surface };
    Kind kind = Kind::Everything;
    int channels = 1;
    glm::vec4 atLeast{-1e30f};
    glm::vec4 above{-1e30f};
    // Values above it never show (the threshold's end).
    glm::vec4 atMost{1e30f};

    // The program's rule from its current uniform values.
    static ShowRule FromProgram(const KZ::Shader& program);
    // Whether channel c can show where its values lie between low and high.
    bool RangeMayShow(float low, float high, int c) const;
    bool operator==(const ShowRule& other) const = default;
};

// In the block's texture coordinates (0 to 1 over the block); empty when nothing can show.
struct ShownBox {
    bool empty = false;
    glm::vec3 min{0.0f};
    glm::vec3 max{1.0f};
    // Every cell can show (dense data): a ray has no cells to step over, and looking them up
    // would only cost time.
    bool everyCell = false;
};

// `textureSize` is the block texture's size in voxels (the cells are k_cellSide of them a
// side, from texture point 0 on). Without known values the whole block may show.
ShownBox FindShownBox(const BlockValueRange& range, const glm::ivec3& textureSize, const ShowRule& rule);
