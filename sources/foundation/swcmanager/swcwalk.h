#pragma once
// The depth-first walk under every skeleton operation, with an explicit stack: skeletons
// hold unbranched chains of many thousands of vertices, which a recursive walk would pay
// for with the thread's stack.
#include <cstdint>
#include <map>
#include <vector>

namespace SWCWalk {

using Adjacency = std::map<int64_t, std::vector<int64_t>>;

// Visits the neighbours of each vertex in adjacency-list order and descends into a newly
// entered vertex at once (pre-order), as a recursive walk would. A frame skips the
// neighbour equal to its `from`. `enter(neighbour, frameFrom, framePayload, childFrom,
// childPayload)` decides whether to descend and sets the child's frame.
template <typename Payload, typename Enter>
void PreOrder(const Adjacency& adjacency, int64_t start, int64_t from, Payload payload, Enter enter) {
    static const std::vector<int64_t> s_none;
    struct Frame {
        const std::vector<int64_t>* neighbours;
        size_t next;
        int64_t from;
        Payload payload;
    };
    auto neighboursOf = [&](int64_t id) {
        const auto it = adjacency.find(id);
        return it == adjacency.end() ? &s_none : &it->second;
    };
    std::vector<Frame> stack;
    stack.push_back({neighboursOf(start), 0, from, payload});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.neighbours->size()) {
            stack.pop_back();
            continue;
        }
        const int64_t n = (*top.neighbours)[top.next++];
        if (n == top.from) continue;
        int64_t childFrom = 0;
        Payload childPayload = top.payload;
        if (!enter(n, top.from, top.payload, childFrom, childPayload)) continue;
        stack.push_back({neighboursOf(n), 0, childFrom, childPayload});  // `top` is not used after this
    }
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
