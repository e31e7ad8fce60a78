/*
 * Opens a throwaway project database and writes vertex and edge records straight into its
 * `default` directory, so that a manager under test can load a skeleton it did not store itself.
 * Db() is handed to the manager, while Has() and Keys() look at the raw records afterwards. The
 * constructor does not report a failed open but only notes the outcome, so Opened() has to be
 * checked before the store is used.
 */
#pragma once
// A scratch project database holding skeleton records, for the skeleton manager tests.
#include <string>
#include <vector>

#include "skeletons/swcmanager/swcmanager.h"
#include "projectfileio/annotationrecords.h"
#include "support/testsupport.h"

namespace QvTest {

class SkeletonDatabase {
public:
    SkeletonDatabase() {
        m_db.SetPath((m_dir / "db").wstring());
        m_opened = m_db.Open({true, true}) && m_db.AddDirectory("default");
    }
    ProjectIO::DBAccessor& Db() { return m_db; }
    bool Opened() const { return m_opened; }
    const ScratchDir& Dir() const { return m_dir; }
    bool Has(const std::string& fullKey) const {
        std::string value;
        return m_db.Get(fullKey, value);
    }
    void PutVertex(int64_t id, glm::dvec3 p, float radius = 1.0f, const char* prefix = "swcVertices::", bool visited = false) {
        m_db.WriteValue("default::" + std::string(prefix) + std::to_string(id),
                        ProjectIO::SwcVertexRecord{id, p.x, p.y, p.z, radius, uint8_t(visited ? 1 : 0), 3});
    }
    // The key puts the parent first: parent 7 and child 8 give `default::edge::7-8`, the form the
    // tests look up.
    void PutEdge(int64_t parent, int64_t child) {
        m_db.WriteValue("default::edge::" + std::to_string(parent) + "-" + std::to_string(child),
                        ProjectIO::SwcEdgeRecord{parent, child});
    }
    // A chain or any graph: vertices at (id, 0, 0), edges (parent, child).
    void PutGraph(const std::vector<int64_t>& ids, const std::vector<std::pair<int64_t, int64_t>>& edges) {
        for (int64_t id : ids) PutVertex(id, {double(id), 0.0, 0.0});
        for (auto [p, c] : edges) PutEdge(p, c);
    }
    std::vector<std::string> Keys(const std::string& fullPrefix) const {
        std::vector<std::string> keys;
        for (ProjectIO::DBAccessor::Iterator it(m_db, fullPrefix); it.Valid(); it.Next()) keys.push_back(it.GetKey());
        return keys;
    }

private:
    // Declared before the database so that it is destroyed after it, since members go in reverse
    // order.
    ScratchDir m_dir;
    ProjectIO::DBAccessor m_db;
    bool m_opened = false;
};

inline std::vector<int64_t> VertexIds(const SWCManager& m) {
    std::vector<int64_t> ids;
    for (const SWCP::Vertex& v : m.GetGraph().vertices) ids.push_back(v.id);
    return ids;
}

}  // namespace QvTest
