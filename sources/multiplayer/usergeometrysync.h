#pragma once
// Collects the geometry runs the local user draws so that a shared session can send them.
// Every End operation must run before the renderer's own End call consumes the run.
// One without a renderer collects nothing: callers that share nothing use it.
#include <string>

#include "geometryrenderer/linerunsync.h"

class GeometryRenderer;

class UserGeometrySync : public LineRunSync {
public:
    UserGeometrySync() = default;
    // `coreRenderer`: the session's geometry renderer, whose pending runs are copied.
    explicit UserGeometrySync(GeometryRenderer* coreRenderer) : m_renderer(coreRenderer) {}

    // Each appends the renderer's pending vertices ("x,y,z,size,r,g,b,a;" with three
    // decimals) when there is a renderer, then the run's tag and ":".
    void EndLines() override;
    void EndCylinders() override;
    void EndSpheres() override;

    const std::string& GetOutgoingText() const { return m_text; }
    void ClearOutgoingText() { m_text.clear(); }

private:
    void AppendRun(char tag);

    GeometryRenderer* m_renderer = nullptr;
    std::string m_text;
};
