// The drawing tool's eraser over the local strokes, through a grid of their nodes.
#include <algorithm>
#include <cmath>

#include "pointannotations/drawingmanager/drawingmanager.h"

int DrawingManager::EraseLocalStrokesNear(const glm::vec3& centre, float radius) {
    if (!(radius > 0.0f) || !std::isfinite(radius)) return 0;
    const int slot = LocalSlot();
    Drawing& local = m_strokes[size_t(slot)];
    // Cells twice the reach: a query looks at no more than 2 x 2 x 2 of them. A reach that
    // grew past a cell or shrank far below one builds the grid again.
    const float cell = m_eraseGrid.GetCellSize();
    if (m_eraseGridStale || slot != m_eraseGridSlot || radius > cell || radius < cell / 8.0f) {
        m_eraseGrid.Reset(2.0f * radius);
        for (size_t s = 0; s < local.size(); ++s)
            for (size_t n = 0; n < local[s].size(); ++n) m_eraseGrid.Add(local[s][n].position, uint32_t(s), uint32_t(n));
        m_eraseGrid.Build();
        // A call touches each stroke at most once per node: no query grows this list again.
        m_touched.reserve(m_eraseGrid.GetSize());
        m_erasePlaces.resize(local.size());
        for (size_t s = 0; s < local.size(); ++s) m_erasePlaces[s] = int32_t(s);
        m_eraseGridStale = false;
        m_eraseGridSlot = slot;
    }
    m_touched.clear();
    m_eraseGrid.ForEachWithin(centre, radius, [this](const PointGrid::Entry& e) {
        const int32_t place = m_erasePlaces[e.owner];
        if (place >= 0) m_touched.push_back(uint32_t(place));
    });
    if (m_touched.empty()) return 0;
    std::sort(m_touched.begin(), m_touched.end());
    m_touched.erase(std::unique(m_touched.begin(), m_touched.end()), m_touched.end());
    // In list order a removal moves the next stroke into the freed place, which the walk has
    // passed: a touched stroke right behind a removed one stays for the next call.
    size_t removed = 0;
    int64_t last = -2;
    for (const uint32_t t : m_touched) {
        if (int64_t(t) == last + 1) continue;
        m_touched[removed++] = t;
        last = t;
    }
    m_touched.resize(removed);
    // The strokes before the first removed one stay where they are.
    size_t out = m_touched[0];
    for (size_t i = out, k = 0; i < local.size(); ++i) {
        if (k < removed && m_touched[k] == i) {
            ++k;
            continue;
        }
        if (out != i) local[out] = std::move(local[i]);
        ++out;
    }
    local.erase(local.begin() + std::ptrdiff_t(out), local.end());
    // The grid keeps its places; each now maps to its stroke's new index, or to none.
    const int32_t first = int32_t(m_touched[0]);
    for (int32_t& place : m_erasePlaces) {
        if (place < first) continue;  // also the erased ones (-1)
        const auto at = std::lower_bound(m_touched.begin(), m_touched.end(), uint32_t(place));
        if (at != m_touched.end() && *at == uint32_t(place))
            place = -1;
        else
            place -= int32_t(at - m_touched.begin());
    }
    return int(removed);
}
