// The vector value classes: built from all their components, each a data member.
#include "bindings/python/pyqvistortypes.h"

namespace PyExtension {

// The types after the class in New are the constructor's parameters, one per component. No other
// constructor is entered, so Python passes every value: three floats for a vec3, with no shorter
// call.
void AddVectorEntries(Table& table) {
    AddClass<"vec2", glm::vec2>(table, true);
    table.push_back(Fn<"new_vec2", &New<glm::vec2, float, float>::Make>());
    AddField<"vec2_x", &glm::vec2::x>(table);
    AddField<"vec2_y", &glm::vec2::y>(table);
    AddClass<"vec3", glm::vec3>(table, true);
    table.push_back(Fn<"new_vec3", &New<glm::vec3, float, float, float>::Make>());
    AddField<"vec3_x", &glm::vec3::x>(table);
    AddField<"vec3_y", &glm::vec3::y>(table);
    AddField<"vec3_z", &glm::vec3::z>(table);
    AddClass<"vec4", glm::vec4>(table, true);
    table.push_back(Fn<"new_vec4", &New<glm::vec4, float, float, float, float>::Make>());
    AddField<"vec4_x", &glm::vec4::x>(table);
    AddField<"vec4_y", &glm::vec4::y>(table);
    AddField<"vec4_z", &glm::vec4::z>(table);
    AddField<"vec4_w", &glm::vec4::w>(table);
    // The integer vectors take int components and stop at three; there is no four-component one
    // here.
    AddClass<"ivec2", glm::ivec2>(table, true);
    table.push_back(Fn<"new_ivec2", &New<glm::ivec2, int, int>::Make>());
    AddField<"ivec2_x", &glm::ivec2::x>(table);
    AddField<"ivec2_y", &glm::ivec2::y>(table);
    AddClass<"ivec3", glm::ivec3>(table, true);
    // The type in which the raster and reader entries take their offsets and sizes, in the order
    // x, y, z.
    table.push_back(Fn<"new_ivec3", &New<glm::ivec3, int, int, int>::Make>());
    AddField<"ivec3_x", &glm::ivec3::x>(table);
    AddField<"ivec3_y", &glm::ivec3::y>(table);
    AddField<"ivec3_z", &glm::ivec3::z>(table);
}

}  // namespace PyExtension
