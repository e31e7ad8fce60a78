#pragma once
// A skeleton graph as the SWC parser and the HDF5 reader produce it: vertices with their
// positions and radii, and the edges that join them by vertex id. It lives with the readers
// because the Imaris reader fills it; the skeleton manager owns the rest.
#include <cstdint>
#include <string>
#include <vector>

namespace SWCP {

struct Vertex {
    Vertex() = default;
    Vertex(int64_t id_, int type_, double x_, double y_, double z_, float radius_)
        : id(id_), x(x_), y(y_), z(z_), radius(radius_), type(type_) {}

    int64_t id = 0;
    double x = 0.0, y = 0.0, z = 0.0;
    float radius = 0.0f;
    int type = 0;
    bool visited = false;
};

struct Edge {
    Edge() = default;
    Edge(int64_t parent, int64_t child) : idParent(parent), idChild(child) {}

    int64_t idParent = 0;
    int64_t idChild = 0;
};

struct Graph {
    std::vector<int64_t> rootIDs;     // samples read with parent -1
    std::vector<Vertex> vertices;
    std::vector<Edge> edges;          // one per sample that has a parent
    std::vector<std::string> meta;    // comment lines without their "#"
};

}  // namespace SWCP
