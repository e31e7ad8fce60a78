#pragma once
// Geometric queries against one triangle mesh through a bounding-volume tree: the closest
// hit of a ray (and how many triangles it crosses), whether a box is free of triangles and
// whether a sphere touches any. Queries keep no state, so a built structure may serve
// several threads at once.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

namespace KZ {

class RayPick;

// A triangle the ray crosses: its place in the tree's order and the distance along the ray in
// units of the direction's length.
struct RayHit {
    uint32_t triangle = 0;
    float distance = 0.0f;
};

// The ray query of a pick structure's tree: every triangle the ray crosses, from either side, is
// handed to the hit callback, counted, and makes a contact. With a maximum distance, hits beyond
// it are not reported and boxes entered beyond it are skipped; it is read as the walk goes, so
// pointing it at the nearest hit so far narrows the search.
class RayCollider {
public:
    using HitCallback = void (*)(const RayHit& hit, void* userData);
    void SetHitCallback(HitCallback callback, void* userData) {
        m_callback = callback;
        m_userData = userData;
    }
    // Null: unbounded.
    void SetMaxDistance(const float* distance) { m_maxDistance = distance; }
    // False, with no contact, for a structure not built or a ray that is not finite.
    bool Collide(const RayPick& model, const glm::vec3& origin, const glm::vec3& direction);
    bool GetContactStatus() const { return m_intersections > 0; }
    int GetNbIntersections() const { return m_intersections; }

private:
    HitCallback m_callback = nullptr;
    void* m_userData = nullptr;
    const float* m_maxDistance = nullptr;
    int m_intersections = 0;
};

class RayPick {
public:
    RayPick();
    ~RayPick();
    RayPick& operator=(const RayPick&) = delete;

    // Takes the lists by exchange (the caller's lists receive the previous contents):
    // three floats per vertex, three indices per triangle. A second Build replaces the
    // tree. Indices past the vertex count or a length not divisible by three refuse the
    // build (false, logged); triangles with non-finite corners are left out, as no test
    // could hit them.
    bool Build(std::vector<float>& vertices, std::vector<uint32_t>& indices);
    bool IsBuilt() const { return m_built; }
    // A structure of its own with the same triangles and tree, for work that must not depend
    // on this one staying alive or unchanged.
    std::unique_ptr<RayPick> Clone() const;
    int GetTriangleCount() const { return static_cast<int>(m_indices.size() / 3); }

    // Closest hit along o + t d, t >= 0, both faces counting; `distance` in units of the
    // direction's length, `hitCount` every triangle along the whole ray. Outputs are
    // untouched when nothing is hit.
    bool IntersectRay(const glm::vec3& origin, const glm::vec3& direction, float& distance, int& hitCount) const;
    bool IntersectRayDistance(const glm::vec3& origin, const glm::vec3& direction, float& distance) const;
    // True when no triangle touches the box spanned by two corners in any order.
    bool IsBoxEmpty(const glm::vec3& cornerA, const glm::vec3& cornerB) const;
    // True when a triangle touches the sphere.
    bool IntersectSphere(const glm::vec3& centre, float radius) const;
    // The tools' name for the same test: the sphere touches the mesh's surface.
    bool SphereTouches(const glm::vec3& centre, float radius) const { return IntersectSphere(centre, radius); }

    struct Node;

    // The ray collider's hit callback: the nearest distance of the running query, a float
    // handed as user data, takes the hit's distance when it is nearer. The state lives with the
    // query, not here, so that queries on one structure may run at once.
    static void OnHit(const RayHit& hit, void* userData);

private:
    friend class RayCollider;

    // Copies are made on purpose only (Clone).
    RayPick(const RayPick&);

    template <typename Visit>
    void Traverse(const glm::vec3& origin, const glm::vec3& direction, const float* limit, Visit&& visit) const;

    std::vector<Node> m_nodes;
    // Triangle corners in leaf order, three per triangle, for the queries.
    std::vector<glm::vec3> m_corners;
    // The same triangles as first corner and two edges, for the ray test.
    std::vector<glm::vec3> m_rayTriangles;
    std::vector<float> m_vertices;
    std::vector<uint32_t> m_indices;
    bool m_built = false;
};

}  // namespace KZ
