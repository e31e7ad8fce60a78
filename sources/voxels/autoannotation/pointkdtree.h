#pragma once
// A balanced kd-tree over points of any dimension, answering which points lie within a
// radius of a query point (Euclidean, the radius inclusive). Detection merging asks it for
// the neighbours of every detection; skeletons ask it for the vertices near each vertex.
// Immutable once built, so any number of threads may query one tree at once.
#include <cstddef>
#include <memory>
#include <vector>

class PointKDTree {
public:
    struct Node {
        size_t index = 0;            // position of the point in the list the tree was built from
        std::vector<double> point;   // empty for the empty subtree
        std::shared_ptr<Node> left;
        std::shared_ptr<Node> right;
    };

    // Copies the points; the tree does not refer to the list afterwards. Every point is
    // expected to have the dimension of the first.
    explicit PointKDTree(const std::vector<std::vector<double>>& points);

    // The indices of the points within `radius` of `query`, in search order: a node, then its
    // subtree on the query's side of the splitting plane, then the other (searched unless the
    // query lies farther than the radius from the plane). A query of fewer
    // coordinates than the points is a programming error (std::out_of_range).
    std::vector<size_t> QueryIndices(const std::vector<double>& query, double radius) const;
    // The coordinates of the same points, in the same order.
    std::vector<std::vector<double>> Query(const std::vector<double>& query, double radius) const;

    const std::shared_ptr<Node>& GetRoot() const { return m_root; }

private:
    using Entry = std::pair<std::vector<double>, size_t>;

    std::shared_ptr<Node> MakeTree(std::vector<Entry>::iterator begin, size_t n, size_t axis);
    void RadiusSearch(const Node& node, const std::vector<double>& query, double radiusSquared, size_t axis,
                      std::vector<const Node*>& found) const;
    std::vector<const Node*> Search(const std::vector<double>& query, double radius) const;

    std::shared_ptr<Node> m_root;
    // Shared by every missing child.
    std::shared_ptr<Node> m_empty;
};
