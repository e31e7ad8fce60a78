// The project's volume analysis: when histogram, window, threshold, colocalisation and
// profile passes are requested of the octree driver, the mask-statistics pass and its rows,
// and the once-per-project estimate of each channel's total grey value.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "configsettings/configmanager.h"
#include "foundation/countingpointmanager/autocounter.h"
#include "foundation/roimanager/roimanager.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "kzframework/kzassert.h"
#include "projectfileio/dbaccessor.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/volumeanalysismath.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

constexpr int k_transferFunctionMenu = 5;
constexpr int k_histogramTab = 0;
constexpr int k_colocTab = 1;
constexpr int k_maskStatisticsSource = 2;
constexpr const char* k_grayLevelKey = "estimatedGrayLevelCh";

bool TabletShowsTab(ProjectSession& session, int tab) {
    return session.IsTabletShown() && session.GetTabletTab() == tab;
}

}  // namespace

void VoxelProject::CreateHistogram() {
    if (GetSession().IsMenuCurrent(k_transferFunctionMenu) || TabletShowsTab(GetSession(), k_histogramTab))
        m_octree.SetCreateHistogram(true, 0, false);
}

void VoxelProject::UpdateHistogram() {
    if (TabletShowsTab(GetSession(), k_histogramTab)) m_octree.SetCreateHistogram(true, 0, false);
}

void VoxelProject::AutoThreshold() { m_octree.SetCreateHistogram(true, 2, false); }

void VoxelProject::AutoWindow() {
    m_octree.SetCreateHistogram(true, 1, false);
    m_octree.SetAutoWindowSaturatedPercentage(glm::vec2(0.3f, 0.0f));
}

void VoxelProject::CalculateColoc() {
    if (TabletShowsTab(GetSession(), k_colocTab) && m_isStoreOpen && int(m_project.GetChannelCount()) > 1)
        m_octree.SetCalculateColoc(true);
}

void VoxelProject::CastRays() { m_octree.SetGetIntenVsDis(true); }

float VoxelProject::CountingThreshold(const RenderSchemesRender& render, int channel, int channelCount) {
    const float t = render.GetNativeThreshold(channel, channelCount > 1).x;
    return std::isfinite(t) ? std::clamp(t, 1.0f / 255.0f, 1.0f) : 1.0f;
}

void VoxelProject::TiledConvolution(bool diagonal) {
    if (m_autoCounter) {
        Print(LogInfo, "========== Auto counter running. ==========");
        return;
    }
    if (!m_isStoreOpen) return;
    const RenderSchemes::Render* render = m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    const int channel = std::clamp(ConfigManager::GetIntVariable("autoCountChn"), 0, 3);
    const float threshold =
        render ? CountingThreshold(*render, channel, int(m_project.GetChannelCount())) : 1.0f / 255.0f;
    m_autoCounter = std::make_shared<AutoCounter>(m_project, m_taskManager.get(), threshold, diagonal);
    m_autoCounter->Start();
}

bool VoxelProject::AreClimbersDone() const { return !m_autoCounter || m_autoCounter->IsDone(); }

void VoxelProject::CreateStackForMaskMVD() {
    if (GetSession().GetMultivariateDataSource() != k_maskStatisticsSource) return;
    m_pendingMaskIds = m_octree.GetMaskedTags();
    m_maskStatisticsPassRunning = !m_pendingMaskIds.empty();
}

void VoxelProject::AdvanceMaskStatisticsPass() {
    if (!m_maskStatisticsPassRunning) return;
    // A pass of the driver still pending takes this view; the next view tries again.
    if (m_octree.GetHistogramRequested()) return;
    if (m_pendingMaskIds.empty()) {
        m_maskStatisticsPassRunning = false;
        const uint16_t id = m_roiManager ? m_roiManager->GetMaskID() : 1;
        m_octree.SetMaskID(id);
        CreateHistogram();
        return;
    }
    const uint16_t id = m_pendingMaskIds.back();
    m_pendingMaskIds.pop_back();
    m_octree.SetMaskID(id);
    m_octree.SetCreateHistogram(true, 0, true);
}

void VoxelProject::UpdateMaskMVD(uint16_t maskId, const std::vector<glm::vec4>& bins) {
    VolumeAnalysis::MaskRowInput input;
    input.maskId = maskId;
    input.maskedVolume = m_octree.GetMaskedVolumeByID(maskId);
    input.means = m_octree.GetAverageIntensities();
    input.roiDimensions = m_roiManager ? m_roiManager->GetROIDimensions() : glm::vec3(0.0f);
    input.channelCount = m_isStoreOpen ? int(m_project.GetChannelCount()) : 1;
    m_maskStatisticsRows[std::to_string(maskId)] = VolumeAnalysis::MaskStatisticsRow(input, bins);
    if (m_pendingMaskIds.empty()) GetSession().ReloadMultivariatePlot(k_maskStatisticsSource);
}

bool VoxelProject::EstimateTotalGrayValue() {
    if (!m_isStoreOpen) return false;
    if (m_project.GetBlockSize() == glm::ivec3(0)) return false;
    ProjectIO::DBAccessor db = m_project.GetDBAccessor();
    std::string firstKey, value;
    if (db.MakeExperimentKey(std::string(k_grayLevelKey) + "1", firstKey) && db.Get(firstKey, value)) return false;

    // The coarsest block, waited for at most the block wait: a block that never arrives
    // leaves the estimate unset rather than stalling the frame thread.
    auto wanted = [] { return true; };
    Raster block = m_project.GetBlock(0, 0, true, wanted);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_blockWaitMs);
    while (!block.Valid() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        block = m_project.GetBlock(0, 0, false, wanted);
    }
    if (!block.Valid()) {
        Print(LogError, "The coarsest block did not arrive within %d ms; no grey-value estimate is stored", m_blockWaitMs);
        return false;
    }
    std::array<uint64_t, 4> sums{};
    std::string error;
    if (!VolumeAnalysis::SumChannels(block, m_project.GetDataType(), int(m_project.GetChannelCount()), sums, error)) {
        Print(LogError, "%s", error.c_str());
        return false;
    }
    const int height = m_project.GetPyramidHeight();
    const uint64_t factor = height > 0 && height < 21 ? uint64_t(1) << (3 * height) : 1;
    bool stored = true;
    for (int c = 1; c <= 4; ++c) {
        const uint64_t estimate = sums[size_t(c - 1)] * factor;
        const std::string key = k_grayLevelKey + std::to_string(c);
        stored = db.WriteExperimentValue(key, estimate) && stored;
        // The project-wide record is the one GetTotalGrayLevelEstimate reads.
        stored = db.WriteValue(key, estimate) && stored;
    }
    return stored;
}
