#include "multiplayer/usergeometrysync.h"

#include <cstdio>

#include "geometryrenderer/geometryrenderer.h"

void UserGeometrySync::AppendRun(char tag) {
    if (m_renderer) {
        const std::vector<GeometryVertex>& vertices = m_renderer->GetVertices();
        char record[160];
        for (size_t i = static_cast<size_t>(m_renderer->GetPendingStart()); i < vertices.size(); ++i) {
            const GeometryVertex& v = vertices[i];
            const int length = std::snprintf(record, sizeof(record), "%.3f,%.3f,%.3f,%.3f,%d,%d,%d,%d;",
                                             static_cast<double>(v.position.x), static_cast<double>(v.position.y),
                                             static_cast<double>(v.position.z), static_cast<double>(v.size), v.color[0],
                                             v.color[1], v.color[2], v.color[3]);
            // A huge coordinate can overflow the record: such a vertex is not sent.
            if (length > 0 && static_cast<size_t>(length) < sizeof(record)) m_text.append(record, static_cast<size_t>(length));
        }
    }
    m_text.push_back(tag);
    m_text.push_back(':');
}

void UserGeometrySync::EndLines() { AppendRun('l'); }
void UserGeometrySync::EndCylinders() { AppendRun('c'); }
void UserGeometrySync::EndSpheres() { AppendRun('s'); }
