#pragma once
// A skeleton graph as the SWC parser and the HDF5 reader produce it: vertices with their
// positions and radii, and the edges that join them by vertex id. It lives with the readers
// because the Imaris reader fills it; the skeleton manager owns the rest.
#include <cstdint>
#include <string>
#include <vector>

namespace SWCP {

struct Vertex {
    int64_t id = 0;
    int type = 0;
    double x = 0.0, y = 0.0, z = 0.0;
    float radius = 0.0f;
    bool visited = false;
};

struct Edge {
    int64_t idParent = 0;
    int64_t idChild = 0;
};

struct Graph {
    std::vector<int64_t> rootIDs;
    std::vector<Vertex> vertices;
    std::vector<Edge> edges;
    std::vector<std::string> meta;
};

}  // namespace SWCP
