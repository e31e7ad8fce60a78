// The octree driver's cut planes: up to ten planes in the volume's model coordinates, the
// count of slots in use and the slot being edited. The current render's "CUT_PLANE" option
// follows the planes so that only the programs that honour them pay for them.
#include <algorithm>

#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/octreedriver.h"
#include "volume/octreedriver/octreedriverhost.h"
#include "volume/renderschemes/renderschemes.h"
#include "kzframework/kzassert.h"

namespace {

constexpr const char* k_cutPlaneOption = "CUT_PLANE";
constexpr int k_lastSlot = DenseVoxelRenderer::k_cutPlaneCount - 1;

}  // namespace

void OctreeDriver::ShareActiveVariant() {
    RenderSchemes::Render* render = m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    if (render && m_core) m_core->ShareShaderVariant(render->GetActiveVariant());
}

std::vector<glm::vec4> OctreeDriver::GetCutPlaneList() {
    std::lock_guard<std::mutex> guard(m_cutPlaneMutex);
    return m_cutPlanes;
}

void OctreeDriver::SelectCutplaneIndex(int index) {
    if (index < 0 || index > k_lastSlot) {
        QVWARN("Cut plane slot %d refused: the slots are 0 to %d", index, k_lastSlot);
        return;
    }
    m_cutPlaneIndex = index;
}

void OctreeDriver::NextCutplane() { m_cutPlaneIndex = m_cutPlaneIndex < k_lastSlot ? m_cutPlaneIndex + 1 : 0; }

void OctreeDriver::PreviousCutplane() {
    if (m_cutPlaneIndex > 0) --m_cutPlaneIndex;
}

void OctreeDriver::SetCutPlaneObject(const glm::vec4& plane, bool share) {
    // The list may have been shortened by a shared state; writing must not leave it.
    if (m_cutPlaneIndex < 0 || m_cutPlaneIndex >= int(m_cutPlanes.size())) {
        QVWARN("Cut plane slot %d refused: the list has %d slots", m_cutPlaneIndex, int(m_cutPlanes.size()));
        return;
    }
    RenderSchemes::Render* render = m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    if (render && !render->IsOptionEnabled(k_cutPlaneOption)) {
        render->EnableOption(k_cutPlaneOption, true, false);
        if (share) ShareActiveVariant();
    }
    {
        std::lock_guard<std::mutex> guard(m_cutPlaneMutex);
        m_cutPlanes[size_t(m_cutPlaneIndex)] = plane;
        m_cutPlaneCount = std::max(m_cutPlaneCount, m_cutPlaneIndex + 1);
    }
}

void OctreeDriver::ResetCutplane(bool disableOption) {
    {
        std::lock_guard<std::mutex> guard(m_cutPlaneMutex);
        m_cutPlaneCount = 0;
        m_cutPlaneIndex = 0;
        m_cutPlanes = std::vector<glm::vec4>(size_t(DenseVoxelRenderer::k_cutPlaneCount), glm::vec4(0.0f));
    }
    if (m_renderer) m_renderer->ResetCutPlanes();
    RenderSchemes::Render* render = m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    if (render && disableOption && render->IsOptionEnabled(k_cutPlaneOption)) {
        render->EnableOption(k_cutPlaneOption, false, false);
        ShareActiveVariant();
    }
}

void OctreeDriver::RemoveCutplane(int index) {
    const int n = int(m_cutPlanes.size());
    if (n == 1) {
        ResetCutplane(true);
        return;
    }
    if (index < 0 || index >= n) return;
    // With no plane in use there is nothing to remove; the count never goes below zero.
    if (m_cutPlaneCount <= 0) return;
    {
        std::lock_guard<std::mutex> guard(m_cutPlaneMutex);
        m_cutPlanes.erase(m_cutPlanes.begin() + index);
        m_cutPlanes.push_back(glm::vec4(0.0f));
        m_cutPlaneCount = m_cutPlaneCount - 1;
        m_cutPlaneIndex = m_cutPlaneCount;
    }
    if (m_renderer) m_renderer->SetCutPlane(index, glm::vec4(0.0f));
}
