// The engine's small vectors as host classes with field accessors.
%{
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
%}

// Returned by value as itself, not through SWIG's value holder (GCC misreads its bounds).
%feature("novaluewrapper") glm::ivec3;
%feature("novaluewrapper") glm::ivec2;
%feature("novaluewrapper") glm::vec3;
%feature("novaluewrapper") glm::vec2;

namespace glm {
struct vec2 {
    vec2(float x, float y);
    float x;
    float y;
};
struct vec3 {
    vec3(float x, float y, float z);
    float x;
    float y;
    float z;
};
struct ivec2 {
    ivec2(int x, int y);
    int x;
    int y;
};
struct ivec3 {
    ivec3(int x, int y, int z);
    int x;
    int y;
    int z;
};
}
