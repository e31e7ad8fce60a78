#pragma once
// One point of the scatter plot, made from one table row.
#include <memory>
#include <string>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class InteractiveSphere;

namespace MVD {

struct PlotPoint {
    // In plot space (the unit cube); an unmapped axis holds 0.
    glm::vec3 position{0.0f};
    glm::ivec4 colour{0};
    std::shared_ptr<InteractiveSphere> pickObject;
    std::string label;
    // The row key of the value that made the point.
    std::string key;
    // False only for the empty record, which stands for "none".
    bool valid = false;

    // The same point: equal valid flags and keys.
    bool IsSame(const PlotPoint& other) const { return valid == other.valid && key == other.key; }
};

}  // namespace MVD
