/*
 * Builds a kd-tree by median splits and answers radius queries on it. The constructor pairs each
 * point with its list position, and MakeTree sorts a range along one axis, keeps the median as the
 * node and hands the two remaining parts on with the next axis. QueryIndices and Query both go
 * through Search, which collects node pointers with RadiusSearch, so they return the same hits in
 * the same order.
 */
#include "voxels/autoannotation/pointkdtree.h"

#include <algorithm>

PointKDTree::PointKDTree(const std::vector<std::vector<double>>& points) : m_empty(std::make_shared<Node>()) {
    std::vector<Entry> entries;
    entries.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) entries.emplace_back(points[i], i);
    m_root = MakeTree(entries.begin(), entries.size(), 0);
}

std::shared_ptr<PointKDTree::Node> PointKDTree::MakeTree(std::vector<Entry>::iterator begin, size_t n, size_t axis) {
    if (n == 0) return std::make_shared<Node>();
    const size_t dim = begin->first.size();
    if (n > 1)
        std::sort(begin, begin + std::ptrdiff_t(n),
                  [axis](const Entry& a, const Entry& b) { return a.first.at(axis) < b.first.at(axis); });
    // For an even count the upper middle is taken: of 4 entries, index 2 becomes the node, 2 go
    // left and 1 goes right.
    const size_t half = n / 2;
    const auto median = begin + std::ptrdiff_t(half);
    auto node = std::make_shared<Node>();
    node->index = median->second;
    node->point = median->first;
    const size_t next = dim > 0 ? (axis + 1) % dim : 0;
    // A missing child is an empty node, not null, so RadiusSearch can dereference both children
    // and stop at the empty point.
    node->left = (n < 2 || dim == 0) ? m_empty : MakeTree(begin, half, next);
    const size_t rightCount = n - half - 1;
    node->right = (rightCount > 0 && dim >= 1) ? MakeTree(median + 1, rightCount, next) : m_empty;
    return node;
}

void PointKDTree::RadiusSearch(const Node& node, const std::vector<double>& query, double radiusSquared, size_t axis,
                               std::vector<const Node*>& found) const {
    if (node.point.empty()) return;
    double d2 = 0.0;
    for (size_t i = 0; i < node.point.size(); ++i) {
        const double d = node.point[i] - query.at(i);
        d2 += d * d;
    }
    // Squared values are compared, which needs no root: query (0, 0), radius 5 and point (3, 4)
    // give 25 <= 25, a hit.
    if (d2 <= radiusSquared) found.push_back(&node);
    const double diff = node.point.at(axis) - query.at(axis);
    const Node& nearChild = diff > 0.0 ? *node.left : *node.right;
    const Node& farChild = diff > 0.0 ? *node.right : *node.left;
    // The axes must cycle as they did in MakeTree, so the query needs the dimension of the points.
    const size_t next = (axis + 1) % query.size();
    RadiusSearch(nearChild, query, radiusSquared, next, found);
    // At the radius exactly the far side is searched too: points on the splitting plane may
    // lie on either side, and the radius is inclusive.
    if (diff * diff <= radiusSquared) RadiusSearch(farChild, query, radiusSquared, next, found);
}

std::vector<const PointKDTree::Node*> PointKDTree::Search(const std::vector<double>& query, double radius) const {
    std::vector<const Node*> found;
    if (m_root && !m_root->point.empty()) RadiusSearch(*m_root, query, radius * radius, 0, found);
    return found;
}

std::vector<size_t> PointKDTree::QueryIndices(const std::vector<double>& query, double radius) const {
    std::vector<size_t> indices;
    for (const Node* node : Search(query, radius)) indices.push_back(node->index);
    return indices;
}

std::vector<std::vector<double>> PointKDTree::Query(const std::vector<double>& query, double radius) const {
    std::vector<std::vector<double>> points;
    for (const Node* node : Search(query, radius)) points.push_back(node->point);
    return points;
}
