// The cast box, the rays, the saved boxes and the labels.
#include "volume/octreedriver/itransformation.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/linerunsync.h"
#include "raycaster/raycaster.h"

namespace {

// Drawing that nobody shares.
class UnsharedRuns : public LineRunSync {
public:
    // Does nothing, so that a caller without a LineRunSync can still run the same drawing code
    // with no null test at each strip. EndCylinders and EndSpheres are inherited from the base.
    void EndLines() override {}
};

}  // namespace

// Draws the twelve edges as six strips: a closed loop at z = -1, another at z = 1 and four risers
// between them. The matrix maps the cube -1..1 to the drawn box.
void RayCaster::DrawBoxEdges(GeometryRenderer* renderer, LineRunSync* sync, const glm::mat4& box, float size) {
    if (renderer == nullptr) return;
    UnsharedRuns local;
    LineRunSync& record = sync ? *sync : local;
    // The signs of the local coordinates pick the colour: corner (1, -1, 1) becomes (255, 0, 255),
    // so the box's orientation can be read from its corners.
    auto corner = [&](float x, float y, float z) {
        renderer->AddVertex(glm::vec3(box * glm::vec4(x, y, z, 1.0f)), size,
                            glm::ivec4(x > 0 ? 255 : 0, y > 0 ? 255 : 0, z > 0 ? 255 : 0, 255));
    };
    // The fifth point repeats the first to close the loop; the risers use only the first four.
    const float loop[5][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
    for (float z : {-1.0f, 1.0f}) {
        for (const auto& p : loop) corner(p[0], p[1], z);
        record.EndLines();
        renderer->EndLineStrip();
    }
    for (int i = 0; i < 4; ++i) {
        corner(loop[i][0], loop[i][1], -1.0f);
        corner(loop[i][0], loop[i][1], 1.0f);
        record.EndLines();
        renderer->EndLineStrip();
    }
}

void RayCaster::DrawCastBox(const glm::mat4& box, LineRunSync* sync) {
    GeometryRenderer* renderer = m_host->GetSessionRenderer();
    ITransformation* t = m_host->GetTransformation();
    if (renderer == nullptr || t == nullptr) return;
    UnsharedRuns local;
    LineRunSync& record = sync ? *sync : local;
    // The corrected transform is applied here, whereas DrawRays and DrawSites hand their
    // coordinates to the project renderer without it.
    const glm::mat4 W = t->GetCorrectedTransform() * box;
    DrawBoxEdges(renderer, &record, W, 0.003f);
    const glm::ivec4 grey(127, 127, 127, 127);
    const glm::vec3 up(W[1]);
    // Normalising a zero-length axis would give NaN; with a zero direction the pins below merely
    // have no length.
    const glm::vec3 direction = glm::length(up) > 0.0f ? glm::normalize(up) : glm::vec3(0.0f);
    for (float x : {-1.0f, 1.0f}) {
        for (float z : {-1.0f, 1.0f}) {
            const glm::vec3 c(W * glm::vec4(x, 1.0f, z, 1.0f));
            renderer->AddVertex(c, 0.0006f, grey);
            renderer->AddVertex(c + 0.05f * direction, 0.006f, grey);
            record.EndCylinders();
            renderer->EndCylinderStrip();
        }
    }
    // Thresholds count down from the top face: 0 lies at y = 1, 0.25 at y = 0.5 and 1 at y = -1.
    for (float y : {1.0f - 2.0f * m_lowThreshold, 1.0f - 2.0f * m_highThreshold})
        for (float x : {-1.0f, 1.0f})
            for (float z : {-1.0f, 1.0f}) renderer->AddVertex(glm::vec3(W * glm::vec4(x, y, z, 1.0f)), 0.006f, grey);
    record.EndSpheres();
    renderer->EndSpheres();
}

void RayCaster::DrawRays() {
    GeometryRenderer* renderer = m_host->GetProjectRenderer();
    if (renderer == nullptr) return;
    const glm::vec4 low(63, 0, 0, 255), high(255, 255, 127, 255);
    const size_t count = std::min(m_rayResults.size(), m_rayGrid.size());
    for (size_t i = 0; i < count; ++i) {
        const glm::vec3& r = m_rayResults[i];
        // The negated test skips NaN as well as negative values.
        if (!(r.z >= 0.0f)) continue;
        const glm::vec3 S(m_box * glm::vec4(m_rayGrid[i].x, r.x, m_rayGrid[i].y, 1.0f));
        // r.x is a local height that goes through the box matrix, but r.y is a length along
        // m_meanNormal added afterwards, so the box's scale must not be applied to it.
        const glm::vec3 E = S + r.y * m_meanNormal;
        const glm::ivec4 colour(low + (high - low) * r.z);
        renderer->AddVertex(S, 0.005f, colour);
        renderer->AddVertex(E, 0.005f, colour);
        renderer->EndLineStrip();
    }
}

void RayCaster::DrawLabels(GeometryRenderer* renderer) {
    ITransformation* t = m_host->GetTransformation();
    if (renderer == nullptr || t == nullptr) return;
    const bool numbers = *m_exportRequested;
    const std::vector<RayCasterLabel>& labels = numbers ? m_siteLabels : m_statisticsLabels;
    const float fit = t->GetFitScale();
    // A fit scale of 0 would divide by zero, so the ratio falls back to 1. With scale 2, fit 4 and
    // numbers shown, the result is 0.5 * 0.002 = 0.001.
    const float scale = (fit != 0.0f ? t->GetScale() / fit : 1.0f) * (numbers ? 0.002f : 0.001f);
    for (const RayCasterLabel& label : labels) {
        if (!label.texture) continue;
        const glm::mat4& M = label.box;
        // This is the box's local point (1.3, 1, 1.3), level with the top face and just outside
        // its corner.
        const glm::vec3 position = (glm::vec3(M[2]) + glm::vec3(M[0])) * 1.3f + glm::vec3(M[1]) + glm::vec3(M[3]);
        renderer->AddVertex(position, scale, glm::ivec4(255));
        renderer->SetBillboardTexture(label.texture, label.size, label.size / 2);
        renderer->EndBillboards();
    }
}

void RayCaster::DrawSites() {
    GeometryRenderer* renderer = m_host->GetProjectRenderer();
    if (renderer == nullptr) return;
    const int count = int(m_sites.size());
    for (int i = 0; i < count; ++i) {
        const auto found = m_sites.find(i);
        if (found != m_sites.end()) DrawBoxEdges(renderer, nullptr, found->second.box, 0.003f);
    }
    DrawLabels(renderer);
}
