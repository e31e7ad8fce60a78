// The region tool's requests to the mask passes: strokes, probes, id pairs and the mask's
// visibility. Each only records what the next pass does.
#include "volume/octreedriver/densevoxelrenderer.h"

#include <cmath>

#include "kzframework/kzassert.h"

namespace {

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void DenseVoxelRenderer::PaintBrushStroke(const glm::vec3& position, float radius, bool erase, int32_t brushType) {
    // A brush that is not a finite, positive sphere would paint everything or nothing.
    if (!Finite(position) || !std::isfinite(radius) || !(radius > 0.0f)) return;
    PaintAt(position, radius, erase, brushType == 1 ? 1 : 0);
    m_hasMaskEdits = true;
}

void DenseVoxelRenderer::ProbeMask(const glm::vec3& position, float radius, int32_t kind) {
    if (!Finite(position) || !std::isfinite(radius) || !(radius > 0.0f) || kind < 0 || kind > 2) return;
    RequestProbe(position, radius, kind);
    if (kind != 0) m_hasMaskEdits = true;
}

void DenseVoxelRenderer::ApplyIdPair(const std::pair<int, int>& ids) {
    if (ids.first <= 0 || ids.second < 0 || ids.first > 0xFFFF || ids.second > 0xFFFF) return;
    RequestPairOperation(glm::uvec2(uint32_t(ids.first), uint32_t(ids.second)));
    m_hasMaskEdits = true;
}

void DenseVoxelRenderer::SetMaskVisibility(int32_t visibility) {
    if (visibility < 0 || visibility > 2) {
        Print(LogWarning, "Mask visibility %d refused: it is 0, 1 or 2", visibility);
        return;
    }
    m_fillCarved = visibility;
}
