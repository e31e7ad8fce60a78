#pragma once
// Generated surface meshes for the cut and join tests, the fuzz target and the benchmark: a
// cube, an icosphere of any subdivision, a flat grid and a comb of thin triangles, as plain
// positions and triangles, and a SurfaceMesh of them with a chosen layout and index width.
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include "meshes/meshset/surfacemesh.h"

namespace MeshGen {

struct Shape {
    std::vector<glm::vec3> positions;
    std::vector<uint32_t> indices;
};

// The cube from -1 to 1, outward windings.
inline Shape Cube() {
    Shape s;
    for (int i = 0; i < 8; ++i) s.positions.emplace_back(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
    s.indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4, 2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    return s;
}

// The unit icosphere: 20 · 4^levels triangles, outward windings.
inline Shape Icosphere(int levels) {
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    Shape s;
    for (const glm::vec3& p : {glm::vec3(-1, t, 0), glm::vec3(1, t, 0), glm::vec3(-1, -t, 0), glm::vec3(1, -t, 0),
                               glm::vec3(0, -1, t), glm::vec3(0, 1, t), glm::vec3(0, -1, -t), glm::vec3(0, 1, -t),
                               glm::vec3(t, 0, -1), glm::vec3(t, 0, 1), glm::vec3(-t, 0, -1), glm::vec3(-t, 0, 1)})
        s.positions.push_back(glm::normalize(p));
    s.indices = {0, 11, 5, 0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11, 4,  11, 10, 2, 10, 7, 6, 7, 1, 8,
                 3, 9,  4, 3, 4,  2, 3, 2, 6, 3, 6,  8,  3, 8,  9,  4, 9, 5, 2, 4,  11, 6,  2,  10, 8,  6, 7, 9, 8, 1};
    for (int level = 0; level < levels; ++level) {
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> middles;
        auto middle = [&](uint32_t a, uint32_t b) {
            const auto key = std::minmax(a, b);
            auto [it, added] = middles.try_emplace({key.first, key.second}, uint32_t(s.positions.size()));
            if (added) s.positions.push_back(glm::normalize(s.positions[a] + s.positions[b]));
            return it->second;
        };
        std::vector<uint32_t> next;
        next.reserve(s.indices.size() * 4);
        for (size_t i = 0; i < s.indices.size(); i += 3) {
            const uint32_t a = s.indices[i], b = s.indices[i + 1], c = s.indices[i + 2];
            const uint32_t ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
            next.insert(next.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
        }
        s.indices = std::move(next);
    }
    return s;
}

// A flat n × n vertex grid in z = 0 from (0, 0) to (1, 1), facing +z.
inline Shape Grid(uint32_t n) {
    Shape s;
    for (uint32_t j = 0; j < n; ++j)
        for (uint32_t i = 0; i < n; ++i) s.positions.emplace_back(float(i) / float(n - 1), float(j) / float(n - 1), 0.0f);
    for (uint32_t j = 0; j + 1 < n; ++j)
        for (uint32_t i = 0; i + 1 < n; ++i) {
            const uint32_t a = j * n + i;
            s.indices.insert(s.indices.end(), {a, a + 1, a + n + 1, a, a + n + 1, a + n});
        }
    return s;
}

// `count` separate triangles, each with two corners at y = 1 and one at y = -1: a cut at y = 0
// gives each two triangles above and one below.
inline Shape Comb(uint32_t count) {
    Shape s;
    for (uint32_t i = 0; i < count; ++i) {
        const float x = float(i);
        const uint32_t k = uint32_t(s.positions.size());
        s.positions.insert(s.positions.end(), {{x, 1.0f, 0.0f}, {x + 0.5f, 1.0f, 0.0f}, {x + 0.25f, -1.0f, 0.0f}});
        s.indices.insert(s.indices.end(), {k, k + 2, k + 1});
    }
    return s;
}

// The shape as a mesh of `floats` floats per vertex (float 3 = 3 + the vertex number's low
// bits, floats 4 and up = x + the float's number, so that interpolation shows) with 32-bit or
// 16-bit indices, and its box.
inline std::shared_ptr<SurfaceMesh> ToMesh(const Shape& shape, const std::string& name, int floats, bool wide) {
    auto mesh = std::make_shared<SurfaceMesh>(name);
    std::vector<float> vertices;
    vertices.reserve(shape.positions.size() * size_t(floats));
    glm::vec3 lo(1e30f), hi(-1e30f);
    for (size_t v = 0; v < shape.positions.size(); ++v) {
        const glm::vec3& p = shape.positions[v];
        vertices.insert(vertices.end(), {p.x, p.y, p.z, 3.0f + float(v % 7)});
        for (int i = 4; i < floats; ++i) vertices.push_back(p.x + float(i));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    mesh->SetVertices(std::move(vertices), floats);
    if (wide)
        mesh->SetIndices32(shape.indices);
    else
        mesh->SetIndices16(std::vector<uint16_t>(shape.indices.begin(), shape.indices.end()));
    mesh->SetBoundingBox(lo, hi);
    return mesh;
}

}  // namespace MeshGen
