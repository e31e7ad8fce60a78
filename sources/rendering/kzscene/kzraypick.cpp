/*
 * Answers ray, box and sphere queries on a triangle mesh by walking a binary tree of bounding
 * boxes and running an exact test on the triangles in the leaves reached. Build comes first: it
 * drops non-finite triangles, splits the rest by surface-area cost, pads the boxes and stores the
 * corners in leaf order, so a leaf's range indexes them directly. Ray queries pass through
 * RayCollider and Traverse to a callback that keeps the nearest distance; box and sphere queries
 * walk the nodes themselves and stop at the first contact. Build rewrites what queries read, so
 * the two must not overlap on one object.
 */
#include "rendering/kzscene/kzraypick.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "kzframework/kzassert.h"
#include "rendering/kzscene/kzraypickprimitives.h"

namespace KZ {

// An inner node's children sit at `first` and `first + 1`; a leaf holds `count` triangles
// from `first` in leaf order.
struct RayPick::Node {
    glm::vec3 min;
    uint32_t first;
    glm::vec3 max;
    // Zero marks an inner node. The root of a mesh without triangles has zero as well but no
    // children, so queries check m_corners before they walk.
    uint32_t count;
};

namespace {

// Nodes with this many triangles or fewer are not split; larger leaves arise only from triangles
// whose centres coincide.
constexpr uint32_t k_leafSize = 4;
constexpr int k_bins = 16;
constexpr float k_infinity = std::numeric_limits<float>::infinity();

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Half the surface area: the factor of two is left out because costs are only compared with each
// other. Empty bounds would give infinities, so callers check for them first.
float Area(const glm::vec3& min, const glm::vec3& max) {
    const glm::vec3 e = max - min;
    return e.x * e.y + e.y * e.z + e.z * e.x;
}

struct Bounds {
    // Starts inverted, so the first point sets both corners and merging an empty Bounds, such as
    // an unused bin, changes nothing.
    glm::vec3 min{k_infinity};
    glm::vec3 max{-k_infinity};
    void Grow(const glm::vec3& p) {
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
    void Grow(const Bounds& b) {
        min = glm::min(min, b.min);
        max = glm::max(max, b.max);
    }
    bool Empty() const { return !(min.x <= max.x); }
};

// The ray for box tests: reciprocal direction, with a zero component replaced by a tiny one
// of positive sign. Against the padded boxes that is conservative: a ray parallel to a slab
// is inside it exactly when its origin is, and no 0 x infinity appears.
struct BoxRay {
    glm::vec3 origin;
    glm::vec3 inverse;
    explicit BoxRay(const glm::vec3& o, const glm::vec3& d) : origin(o) {
        // Negative zero also compares equal to zero, so both signs end up with the same positive
        // reciprocal.
        for (int axis = 0; axis < 3; ++axis) inverse[axis] = 1.0f / (d[axis] == 0.0f ? 1e-30f : d[axis]);
    }
};

// Whether the ray (t >= 0) meets the box, and where it enters.
inline bool RayBox(const BoxRay& ray, const glm::vec3& min, const glm::vec3& max, float& tEnter) {
    // Per axis, the ray parameters at which the two slab planes are crossed; sorting them into
    // near and far makes the sign of the direction irrelevant. From x = 0 along +1, a slab from 2
    // to 4 gives near 2 and far 4.
    const glm::vec3 a = (min - ray.origin) * ray.inverse;
    const glm::vec3 b = (max - ray.origin) * ray.inverse;
    const glm::vec3 near = glm::min(a, b), far = glm::max(a, b);
    // The floor of zero makes a ray that starts inside the box enter at 0, and makes a box wholly
    // behind the origin fail, as its far value is negative.
    const float t0 = std::max(std::max(near.x, near.y), std::max(near.z, 0.0f));
    // Rounding must never cut a box the ray grazes.
    const float t1 = std::min(std::min(far.x, far.y), far.z) * 1.0000005f;
    tEnter = t0;
    return t0 <= t1;
}

// The nodes still to visit; deep trees spill onto the heap instead of failing.
class NodeStack {
public:
    bool Empty() const { return m_top == 0; }
    void Push(uint32_t node) {
        if (m_top < k_local) m_local[m_top] = node;
        else m_spill.push_back(node);
        ++m_top;
    }
    // Needs a non-empty stack. Spilled entries are always newer than the local ones, so they leave
    // first and the order stays last in, first out.
    uint32_t Pop() {
        --m_top;
        if (m_top < k_local) return m_local[m_top];
        const uint32_t node = m_spill.back();
        m_spill.pop_back();
        return node;
    }

private:
    static constexpr int k_local = 64;
    // Left uninitialised, since only slots below m_top are read.
    uint32_t m_local[k_local];
    std::vector<uint32_t> m_spill;
    // Counts local and spilled entries together; the spill holds those from k_local upwards.
    int m_top = 0;
};

// The ray test on a corner and the two edges from it; the tree keeps the edges ready, and
// the public test computes them the same way, so both give the same bits.
inline bool RayTriangleEdges(const glm::vec3& origin, const glm::vec3& direction, const glm::vec3& v0,
                             const glm::vec3& e1, const glm::vec3& e2, float& t) {
    // Solves origin + t * direction = v0 + u * e1 + v * e2 by Cramer's rule (Moller-Trumbore). The
    // sign of the determinant is not tested for facing, so both sides of the triangle count.
    const glm::vec3 p = glm::cross(direction, e2);
    const float det = glm::dot(e1, p);
    if (det == 0.0f) return false;  // parallel to the plane (or a degenerate triangle)
    const float inverse = 1.0f / det;
    const glm::vec3 s = origin - v0;
    const float u = glm::dot(s, p) * inverse;
    // The range tests are written negated so that a NaN, which fails each comparison, is refused
    // rather than let through.
    if (!(u >= 0.0f && u <= 1.0f)) return false;
    const glm::vec3 q = glm::cross(s, e1);
    const float v = glm::dot(direction, q) * inverse;
    if (!(v >= 0.0f && u + v <= 1.0f)) return false;
    const float hit = glm::dot(e2, q) * inverse;
    // Refuses hits behind the origin and quotients that overflowed because the determinant was
    // tiny. The output is written only after this last test.
    if (!(hit >= 0.0f) || !std::isfinite(hit)) return false;
    t = hit;
    return true;
}

}  // namespace

namespace RayPickPrimitives {

bool RayTriangle(const glm::vec3& origin, const glm::vec3& direction, const glm::vec3& v0, const glm::vec3& v1,
                 const glm::vec3& v2, float& t) {
    return RayTriangleEdges(origin, direction, v0, v1 - v0, v2 - v0, t);
}

bool BoxTriangle(const glm::vec3& centre, const glm::vec3& h, const glm::vec3& v0, const glm::vec3& v1,
                 const glm::vec3& v2) {
    // A NaN would fail each separating comparison below and so come out as a touch; non-finite
    // input is therefore turned away first.
    if (!Finite(centre) || !Finite(h) || !Finite(v0) || !Finite(v1) || !Finite(v2)) return false;
    // Separating axes: the box's three, the triangle's normal, the nine edge cross products.
    const glm::vec3 a = v0 - centre, b = v1 - centre, c = v2 - centre;
    for (int axis = 0; axis < 3; ++axis) {
        // The corners are now relative to the box centre, so the box spans -h to h on each axis.
        // Strict comparisons here and below let mere contact count as touching.
        if (std::min({a[axis], b[axis], c[axis]}) > h[axis] || std::max({a[axis], b[axis], c[axis]}) < -h[axis])
            return false;
    }
    const glm::vec3 edges[3] = {b - a, c - b, a - c};
    const glm::vec3 normal = glm::cross(edges[0], edges[1]);
    {
        // The three corners project to the same value on the normal, so one is enough; r is the
        // box's reach along that direction. A degenerate triangle has a zero normal, which
        // separates nothing, and the other axes decide.
        const float d = glm::dot(normal, a);
        const float r = h.x * std::fabs(normal.x) + h.y * std::fabs(normal.y) + h.z * std::fabs(normal.z);
        if (d > r || d < -r) return false;
    }
    const glm::vec3 units[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const glm::vec3& edge : edges) {
        for (const glm::vec3& unit : units) {
            // An edge parallel to the unit axis gives a zero vector: projections and reach are
            // then all 0, and the strict tests below do not take it as separating.
            const glm::vec3 axis = glm::cross(unit, edge);
            const float pa = glm::dot(a, axis), pb = glm::dot(b, axis), pc = glm::dot(c, axis);
            const float r = h.x * std::fabs(axis.x) + h.y * std::fabs(axis.y) + h.z * std::fabs(axis.z);
            if (std::min({pa, pb, pc}) > r || std::max({pa, pb, pc}) < -r) return false;
        }
    }
    return true;
}

bool SphereTriangle(const glm::vec3& centre, float radiusSquared, const glm::vec3& a, const glm::vec3& b,
                    const glm::vec3& c) {
    // The closest point of the triangle to the centre, by its Voronoi regions.
    const glm::vec3 ab = b - a, ac = c - a, ap = centre - a;
    glm::vec3 closest;
    // Projections of the centre, taken from each corner in turn, onto the two edges that leave a.
    // Their signs and differences tell which corner, edge or face region the centre lies over.
    const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    const glm::vec3 bp = centre - b;
    const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    const glm::vec3 cp = centre - c;
    const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    // Unnormalised barycentric weights of c, b and a for the centre's projection onto the plane;
    // one that is not positive puts the projection on or beyond the opposite edge.
    const float vc = d1 * d4 - d3 * d2;
    const float vb = d5 * d2 - d1 * d6;
    const float va = d3 * d6 - d5 * d4;
    if (d1 <= 0.0f && d2 <= 0.0f) {
        closest = a;
    } else if (d3 >= 0.0f && d4 <= d3) {
        closest = b;
    } else if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
        // Here d1 - d3 is the squared length of ab, so the quotient is the fraction along that
        // edge. With a (0,0,0), b (4,0,0), c (0,4,0) and centre (1,-2,0), d1 is 4 and d3 is -12: 4
        // / 16 = 0.25 gives the point (1,0,0), at squared distance 4.
        closest = a + ab * (d1 / (d1 - d3));
    } else if (d6 >= 0.0f && d5 <= d6) {
        closest = c;
    } else if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
        closest = a + ac * (d2 / (d2 - d6));
    } else if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) {
        closest = b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    } else {
        // The projection falls inside the face; dividing by the sum turns the weights into
        // fractions that add up to one.
        const float denominator = 1.0f / (va + vb + vc);
        closest = a + ab * (vb * denominator) + ac * (vc * denominator);
    }
    const glm::vec3 offset = centre - closest;
    const float distanceSquared = glm::dot(offset, offset);
    return distanceSquared <= radiusSquared;  // NaN answers false
}

}  // namespace RayPickPrimitives

// Defined here and not in the header because the vector of nodes needs the complete Node type to
// be destroyed or copied.
RayPick::RayPick() = default;
RayPick::~RayPick() = default;

RayPick::RayPick(const RayPick&) = default;

// A plain new, because std::make_unique could not reach the private copy constructor.
std::unique_ptr<RayPick> RayPick::Clone() const { return std::unique_ptr<RayPick>(new RayPick(*this)); }

bool RayPick::Build(std::vector<float>& vertices, std::vector<uint32_t>& indices) {
    // From here the caller's lists hold this object's previous contents, and each early exit has
    // to go through refuse to undo that.
    m_vertices.swap(vertices);
    m_indices.swap(indices);
    m_nodes.clear();
    m_corners.clear();
    m_rayTriangles.clear();
    m_built = false;
    // A refused build hands the lists back and leaves the structure empty.
    const auto refuse = [&] {
        // The second exchange returns the caller's lists unchanged. What comes back here is the
        // previous mesh, whose tree is already cleared, so it is dropped: a refused rebuild does
        // not keep the old structure.
        m_vertices.swap(vertices);
        m_indices.swap(indices);
        m_vertices.clear();
        m_indices.clear();
        return false;
    };
    if (m_vertices.size() % 3 != 0 || m_indices.size() % 3 != 0) {
        QVWARN("Pick structure refused: %zu coordinates and %zu indices do not make whole vertices and triangles",
               m_vertices.size(), m_indices.size());
        return refuse();
    }
    const size_t vertexCount = m_vertices.size() / 3;
    // Checking the whole list up front lets corner read the coordinates without a bounds check of
    // its own.
    for (size_t i = 0; i < m_indices.size(); ++i) {
        if (m_indices[i] >= vertexCount) {
            QVWARN("Pick structure refused: index %u at %zu is past the %zu vertices", m_indices[i], i, vertexCount);
            return refuse();
        }
    }

    // Triangles that some query could hit, with their bounds and centres.
    const auto corner = [&](uint32_t index) {
        return glm::vec3(m_vertices[3 * index], m_vertices[3 * index + 1], m_vertices[3 * index + 2]);
    };
    // Holds compact numbers of the kept triangles, which also index boxes and centres. Splitting
    // permutes this list alone; the other two stay in place.
    std::vector<uint32_t> order;
    std::vector<Bounds> boxes;
    std::vector<glm::vec3> centres;
    const size_t triangleCount = m_indices.size() / 3;
    order.reserve(triangleCount);
    boxes.reserve(triangleCount);
    centres.reserve(triangleCount);
    float scale = 0.0f;
    for (size_t t = 0; t < triangleCount; ++t) {
        const glm::vec3 p[3] = {corner(m_indices[3 * t]), corner(m_indices[3 * t + 1]), corner(m_indices[3 * t + 2])};
        if (!Finite(p[0]) || !Finite(p[1]) || !Finite(p[2])) continue;
        Bounds box;
        for (const glm::vec3& q : p) {
            box.Grow(q);
            // The largest absolute coordinate, from which the padding of the boxes is derived.
            scale = std::max({scale, std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)});
        }
        order.push_back(static_cast<uint32_t>(order.size()));
        boxes.push_back(box);
        centres.push_back((box.min + box.max) * 0.5f);
    }
    std::vector<uint32_t> source;  // triangle number of each entry of `order`
    source.reserve(order.size());
    // Has to skip exactly the triangles the first pass skipped, or boxes and corners would belong
    // to different triangles. If number 1 of four is non-finite, order is {0, 1, 2} and source is
    // {0, 2, 3}.
    for (size_t t = 0; t < triangleCount; ++t) {
        const glm::vec3 p[3] = {corner(m_indices[3 * t]), corner(m_indices[3 * t + 1]), corner(m_indices[3 * t + 2])};
        if (Finite(p[0]) && Finite(p[1]) && Finite(p[2])) source.push_back(static_cast<uint32_t>(t));
    }

    // Binned surface-area split, built top-down with an explicit stack.
    struct Task {
        // The node to fill and the range of order that it covers.
        uint32_t node, first, count;
    };
    // Only an estimate, 51 slots for 100 triangles; the array may still grow during the build.
    m_nodes.reserve(order.size() ? 2 * order.size() / k_leafSize + 1 : 1);
    m_nodes.push_back(Node{glm::vec3(0.0f), 0, glm::vec3(0.0f), 0});
    std::vector<Task> stack{{0, 0, static_cast<uint32_t>(order.size())}};
    while (!stack.empty()) {
        const Task task = stack.back();
        stack.pop_back();
        Bounds bounds, centreBounds;
        for (uint32_t i = task.first; i < task.first + task.count; ++i) {
            bounds.Grow(boxes[order[i]]);
            centreBounds.Grow(centres[order[i]]);
        }
        // Valid only until the children are appended further down, as that may move the array.
        Node& node = m_nodes[task.node];
        node.min = bounds.Empty() ? glm::vec3(0.0f) : bounds.min;
        // A minimum of 0 above a maximum of -1 marks a mesh without triangles; the padding step
        // recognises it by that. Only the root can be empty, since both kinds of split leave
        // triangles on each side.
        node.max = bounds.Empty() ? glm::vec3(-1.0f) : bounds.max;
        node.first = task.first;
        // Each node is first written as a leaf; a split afterwards turns it into an inner node.
        node.count = task.count;
        if (task.count <= k_leafSize) continue;

        int bestAxis = -1;
        int bestSplit = 0;
        // The cost of not splitting, area times triangles. A split has to be strictly cheaper than
        // this to be chosen.
        float bestCost = Area(bounds.min, bounds.max) * static_cast<float>(task.count);
        for (int axis = 0; axis < 3; ++axis) {
            const float low = centreBounds.min[axis], high = centreBounds.max[axis];
            // Equal centres cannot be told apart on this axis, and the scale below would divide by
            // zero.
            if (!(high > low)) continue;
            Bounds binBounds[k_bins];
            uint32_t binCounts[k_bins] = {};
            const float binScale = k_bins / (high - low);
            for (uint32_t i = task.first; i < task.first + task.count; ++i) {
                // The clamp catches the highest centre, which scales to k_bins itself. With
                // centres from 0 to 8 the scale is 2: a centre at 3 goes to bin 6, and one at 8
                // would give 16 and goes to bin 15.
                const int bin = std::min(k_bins - 1, static_cast<int>((centres[order[i]][axis] - low) * binScale));
                binBounds[bin].Grow(boxes[order[i]]);
                ++binCounts[bin];
            }
            float leftArea[k_bins], rightArea[k_bins];
            uint32_t leftCount[k_bins], rightCount[k_bins];
            Bounds left, right;
            uint32_t l = 0, r = 0;
            // One pass sweeps from both ends. Split i has bins 0 to i on its left and the rest on
            // its right, so the first step from the right, bin 15 alone, is stored at split 14.
            for (int i = 0; i < k_bins - 1; ++i) {
                left.Grow(binBounds[i]);
                l += binCounts[i];
                leftCount[i] = l;
                leftArea[i] = left.Empty() ? 0.0f : Area(left.min, left.max);
                right.Grow(binBounds[k_bins - 1 - i]);
                r += binCounts[k_bins - 1 - i];
                rightCount[k_bins - 2 - i] = r;
                rightArea[k_bins - 2 - i] = right.Empty() ? 0.0f : Area(right.min, right.max);
            }
            for (int i = 0; i < k_bins - 1; ++i) {
                // A split with an empty side would hand the same set to one child and make no
                // progress.
                if (leftCount[i] == 0 || rightCount[i] == 0) continue;
                const float cost = leftArea[i] * leftCount[i] + rightArea[i] * rightCount[i];
                if (cost < bestCost) {
                    bestCost = cost;
                    bestAxis = axis;
                    bestSplit = i;
                }
            }
        }
        uint32_t middle;
        if (bestAxis >= 0) {
            const float low = centreBounds.min[bestAxis];
            // The bin formula must match the one used for the costs, so that the partition yields
            // the counted sides and neither is empty.
            const float binScale = k_bins / (centreBounds.max[bestAxis] - low);
            auto* begin = order.data() + task.first;
            middle = task.first + static_cast<uint32_t>(
                                      std::partition(begin, begin + task.count,
                                                     [&](uint32_t t) {
                                                         return std::min(k_bins - 1,
                                                                         static_cast<int>((centres[t][bestAxis] - low) *
                                                                                          binScale)) <= bestSplit;
                                                     }) -
                                      begin);
        } else {
            // No split pays: halve along the widest centre axis, or keep a leaf of equal centres.
            const glm::vec3 extent = centreBounds.max - centreBounds.min;
            const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
            // Up to 64 triangles with equal centres stay one leaf. More are halved by count
            // although no centre separates them, which bounds the leaf size: 100 become two leaves
            // of 50.
            if (!(extent[axis] > 0.0f) && task.count <= 64) continue;
            middle = task.first + task.count / 2;
            auto* begin = order.data() + task.first;
            // Full sorting is not needed: it is enough that no centre before the middle exceeds
            // one after it. With more than k_leafSize triangles both halves are non-empty.
            std::nth_element(begin, order.data() + middle, begin + task.count,
                             [&](uint32_t a, uint32_t b) { return centres[a][axis] < centres[b][axis]; });
        }
        // Siblings are appended as a pair, so the parent needs to store only the first one's
        // index.
        const uint32_t child = static_cast<uint32_t>(m_nodes.size());
        m_nodes[task.node].first = child;
        m_nodes[task.node].count = 0;
        m_nodes.push_back(Node{});
        m_nodes.push_back(Node{});
        stack.push_back({child, task.first, middle - task.first});
        stack.push_back({child + 1, middle, task.first + task.count - middle});
    }

    // Boxes grow by a margin far above rounding, so the tree never hides a triangle that
    // the exact test would hit; the margin only costs a few extra tests.
    const float pad = scale * 1e-5f + 1e-30f;
    for (Node& node : m_nodes) {
        if (node.min.x > node.max.x) continue;  // empty tree
        node.min -= pad;
        node.max += pad;
    }
    m_corners.reserve(order.size() * 3);
    m_rayTriangles.reserve(order.size() * 3);
    // Place i here is entry i of the final order, which is what the leaf ranges refer to.
    // RayHit::triangle is such a place too, not the triangle's number in the index list.
    for (const uint32_t entry : order) {
        const uint32_t t = source[entry];
        for (int k = 0; k < 3; ++k) m_corners.push_back(corner(m_indices[3 * t + k]));
        const glm::vec3* c = &m_corners[m_corners.size() - 3];
        m_rayTriangles.insert(m_rayTriangles.end(), {c[0], c[1] - c[0], c[2] - c[0]});
    }
    // Set last, once tree and triangle lists agree; the queries refuse to run before that.
    m_built = true;
    return true;
}

// Depth-first walk that needs a tree with at least one triangle. The limit is read anew at each
// inner node, so a visitor that lowers it prunes what follows; a node already on the stack is not
// checked again when popped, only its children are.
template <typename Visit>
void RayPick::Traverse(const glm::vec3& origin, const glm::vec3& direction, const float* limit, Visit&& visit) const {
    // visit(first, count) for every leaf the ray enters, nearer boxes first; with `limit`,
    // boxes entered beyond *limit are skipped.
    const BoxRay ray(origin, direction);
    float tRoot;
    if (!RayBox(ray, m_nodes[0].min, m_nodes[0].max, tRoot)) return;
    NodeStack stack;
    stack.Push(0);
    while (!stack.Empty()) {
        const Node& node = m_nodes[stack.Pop()];
        if (node.count > 0) {
            visit(node.first, node.count);
            continue;
        }
        const Node& left = m_nodes[node.first];
        const Node& right = m_nodes[node.first + 1];
        float tLeft, tRight;
        bool hitLeft = RayBox(ray, left.min, left.max, tLeft);
        bool hitRight = RayBox(ray, right.min, right.max, tRight);
        if (limit) {
            hitLeft = hitLeft && tLeft <= *limit;
            hitRight = hitRight && tRight <= *limit;
        }
        if (hitLeft && hitRight) {
            // The farther child waits on the stack.
            stack.Push(tLeft <= tRight ? node.first + 1 : node.first);
            // Pushed last and so popped next: hits below the nearer child can lower the limit
            // before the farther child's own children are tested.
            stack.Push(tLeft <= tRight ? node.first : node.first + 1);
        } else if (hitLeft) {
            stack.Push(node.first);
        } else if (hitRight) {
            stack.Push(node.first + 1);
        }
    }
}

// True means only that the query ran; GetContactStatus tells whether it hit. The callback sees
// hits in the order of the walk, which need not be that of distance.
bool RayCollider::Collide(const RayPick& model, const glm::vec3& origin, const glm::vec3& direction) {
    m_intersections = 0;
    if (!model.m_built || model.m_corners.empty() || !Finite(origin) || !Finite(direction)) return false;
    const std::vector<glm::vec3>& triangles = model.m_rayTriangles;
    model.Traverse(origin, direction, m_maxDistance, [&](uint32_t first, uint32_t count) {
        for (uint32_t i = first; i < first + count; ++i) {
            float t;
            if (!RayTriangleEdges(origin, direction, triangles[3 * i], triangles[3 * i + 1], triangles[3 * i + 2], t))
                continue;
            // The leaf's box may begin within the limit while the triangle lies beyond it, so each
            // hit is checked too. A hit exactly at the limit still counts.
            if (m_maxDistance && t > *m_maxDistance) continue;
            ++m_intersections;
            if (m_callback) m_callback(RayHit{i, t}, m_userData);
        }
    });
    return true;
}

// Expects userData to point to a float that starts at infinity, so that the first hit replaces it.
void RayPick::OnHit(const RayHit& hit, void* userData) {
    float& closest = *static_cast<float*>(userData);
    if (!(hit.distance >= closest)) closest = hit.distance;
}

// Sets no maximum distance, because pruning behind the nearest hit would lose crossings from
// hitCount.
bool RayPick::IntersectRay(const glm::vec3& origin, const glm::vec3& direction, float& distance,
                           int& hitCount) const {
    float closest = k_infinity;
    RayCollider collider;
    collider.SetHitCallback(&RayPick::OnHit, &closest);
    if (!collider.Collide(*this, origin, direction) || !collider.GetContactStatus()) return false;
    distance = closest;
    hitCount = collider.GetNbIntersections();
    return true;
}

// OnHit lowers the same float that limits the walk. If hits come up at 5, 3 and 8, the limit goes
// from infinity to 5 and then 3, and the last is refused. The collider's count depends on that
// order, so it is not returned.
bool RayPick::IntersectRayDistance(const glm::vec3& origin, const glm::vec3& direction, float& distance) const {
    float closest = k_infinity;
    RayCollider collider;
    collider.SetHitCallback(&RayPick::OnHit, &closest);
    // Nothing behind the nearest hit so far can be nearer.
    collider.SetMaxDistance(&closest);
    if (!collider.Collide(*this, origin, direction) || !collider.GetContactStatus()) return false;
    distance = closest;
    return true;
}

// A box that cannot be tested, or a structure without triangles, answers true like a box found
// free.
bool RayPick::IsBoxEmpty(const glm::vec3& cornerA, const glm::vec3& cornerB) const {
    if (!Finite(cornerA) || !Finite(cornerB)) {
        QVWARN("Box query with a non-finite corner refused");
        return true;
    }
    if (!m_built || m_corners.empty()) return true;
    const glm::vec3 min = glm::min(cornerA, cornerB), max = glm::max(cornerA, cornerB);
    const glm::vec3 centre = (max + min) * 0.5f, half = (max - min) * 0.5f;
    NodeStack stack;
    stack.Push(0);
    while (!stack.Empty()) {
        const Node& node = m_nodes[stack.Pop()];
        // Boxes that merely touch count as overlapping, in line with the exact test, which
        // includes the boundary.
        if (!(node.min.x <= max.x && node.max.x >= min.x && node.min.y <= max.y && node.max.y >= min.y &&
              node.min.z <= max.z && node.max.z >= min.z))
            continue;
        if (node.count > 0) {
            for (uint32_t i = node.first; i < node.first + node.count; ++i)
                if (RayPickPrimitives::BoxTriangle(centre, half, m_corners[3 * i], m_corners[3 * i + 1],
                                                   m_corners[3 * i + 2]))
                    return false;  // first contact
            continue;
        }
        stack.Push(node.first + 1);
        stack.Push(node.first);
    }
    return true;
}

bool RayPick::IntersectSphere(const glm::vec3& centre, float radius) const {
    // The negated comparison refuses a NaN radius along with a negative one. Zero is allowed and
    // asks whether the point itself lies on a triangle.
    if (!m_built || m_corners.empty() || !Finite(centre) || !(radius >= 0.0f) || !std::isfinite(radius)) return false;
    const float radiusSquared = radius * radius;
    NodeStack stack;
    stack.Push(0);
    while (!stack.Empty()) {
        const Node& node = m_nodes[stack.Pop()];
        // Clamping gives the box's point closest to the centre; for a centre inside the box it is
        // the centre itself, at distance 0, so the node is kept.
        const glm::vec3 nearest = glm::clamp(centre, node.min, node.max);
        const glm::vec3 offset = centre - nearest;
        // The margin covers the rounding of the exact test's distance.
        if (glm::dot(offset, offset) > radiusSquared * 1.00001f + 1e-30f) continue;
        if (node.count > 0) {
            for (uint32_t i = node.first; i < node.first + node.count; ++i)
                if (RayPickPrimitives::SphereTriangle(centre, radiusSquared, m_corners[3 * i], m_corners[3 * i + 1],
                                                      m_corners[3 * i + 2]))
                    return true;
            continue;
        }
        stack.Push(node.first + 1);
        stack.Push(node.first);
    }
    return false;
}

}  // namespace KZ
