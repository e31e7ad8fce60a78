#pragma once
// The skeleton graph record: vertices with their positions and radii, and the edges that
// join them by vertex id. Readers of other formats fill it; the skeleton manager owns the rest.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace SWCP {

struct Vertex {
    int64_t id = 0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    float radius = 0.0f;
    int32_t type = 0;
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
    std::map<std::string, std::string> meta;
};

}  // namespace SWCP
