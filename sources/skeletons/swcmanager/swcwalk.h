#pragma once
// The depth-first walk under every skeleton operation, with an explicit stack: skeletons
// hold unbranched chains of many thousands of vertices, which a recursive walk would pay
// for with the thread's stack.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace SWCWalk {

using Adjacency = std::map<int64_t, std::vector<int64_t>>;

// Visits the neighbours of each node in list order and descends into a newly entered node at
// once (pre-order), as a recursive walk would. `neighboursOf(node)` gives the list as a
// pointer range. A frame skips the neighbour equal to its `from`. `enter(neighbour,
// frameFrom, framePayload, childFrom, childPayload)` decides whether to descend and sets the
// child's frame.
template <typename Node, typename Payload, typename Neighbours, typename Enter>
void PreOrder(Neighbours neighboursOf, Node start, Node from, Payload payload, Enter enter) {
    struct Frame {
        const Node* next;
        const Node* end;
        Node from;
        Payload payload;
    };
    std::vector<Frame> stack;
    auto [first, last] = neighboursOf(start);
    stack.push_back({first, last, from, payload});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.end) {
            stack.pop_back();
            continue;
        }
        const Node n = *top.next++;
        if (n == top.from) continue;
        Node childFrom{};
        Payload childPayload = top.payload;
        if (!enter(n, top.from, top.payload, childFrom, childPayload)) continue;
        auto [childFirst, childLast] = neighboursOf(n);
        stack.push_back({childFirst, childLast, childFrom, childPayload});  // `top` is not used after this
    }
}

// The neighbour lists of the adjacency map by vertex id.
inline auto ById(const Adjacency& adjacency) {
    return [&adjacency](int64_t id) -> std::pair<const int64_t*, const int64_t*> {
        const auto it = adjacency.find(id);
        if (it == adjacency.end()) return {nullptr, nullptr};
        return {it->second.data(), it->second.data() + it->second.size()};
    };
}

// The neighbour lists of a compressed table by vertex position: the neighbours of position p
// are next[start[p]] to next[start[p + 1]].
inline auto ByPosition(const std::vector<int32_t>& start, const std::vector<int32_t>& next) {
    return [&start, &next](int32_t p) -> std::pair<const int32_t*, const int32_t*> {
        return {next.data() + start[size_t(p)], next.data() + start[size_t(p) + 1]};
    };
}

// Sets the visited flag of `id`; false when it was already set.
inline bool Visit(std::map<int64_t, bool>& visited, int64_t id) {
    auto [it, inserted] = visited.try_emplace(id, true);
    if (inserted) return true;
    if (it->second) return false;
    it->second = true;
    return true;
}

}  // namespace SWCWalk
