// The project's volume analysis: when histogram, window, threshold, colocalisation and
// profile passes are requested of the octree driver, the mask-statistics pass and its rows,
// and the once-per-project estimate of each channel's total grey value.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "configsettings/configmanager.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "pointannotations/autocounting/autocounterdisfield.h"
#include "regions/multivariatedata/mvddataset.h"
#include "scene/scatterplot/visualization.h"
#include "regions/roimanager/roimanager.h"
#include "volume/renderschemes/renderschemes.h"
#include "kzframework/kzassert.h"
#include "projectfileio/dbaccessor.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/volumeanalysismath.h"
#include "projects/voxelproject/voxelproject.h"
#include "taskmanager/task.h"
#include "taskmanager/taskmanager.h"

namespace {

constexpr int k_transferFunctionMenu = 5;
constexpr int k_histogramTab = 0;
constexpr int k_colocTab = 1;
// The channel number is appended to this, counted from 1, so the keys run from
// estimatedGrayLevelCh1 to estimatedGrayLevelCh4.
constexpr const char* k_grayLevelKey = "estimatedGrayLevelCh";

// Probes the experiment key of channel 1 only. That one stands for all four, because
// StoreGrayValueEstimate writes every channel's key whatever the channel count. A key that cannot
// be made counts as no estimate.
bool HasGrayValueEstimate(ProjectIO::Project& project) {
    ProjectIO::DBAccessor db = project.GetDBAccessor();
    std::string firstKey, value;
    return db.MakeExperimentKey(std::string(k_grayLevelKey) + "1", firstKey) && db.Get(firstKey, value);
}

// Meant for a wait that did not end in Ready. Pending means the time ran out, and any other state
// is reported as a failed read with the ticket's reason.
void ReportCoarsestBlockMissing(const ProjectIO::BlockTicket& ticket, ProjectIO::BlockTicket::State state, int waitMs) {
    if (state == ProjectIO::BlockTicket::State::Pending)
        Print(LogError, "The coarsest block did not arrive within %d ms; no grey-value estimate is stored", waitMs);
    else
        Print(LogError, "The coarsest block could not be read (%s); no grey-value estimate is stored",
              ticket.GetReason().c_str());
}

// Each channel's sum over the coarsest block, scaled by the voxels of the finest level.
bool StoreGrayValueEstimate(ProjectIO::Project& project, const Raster& block) {
    std::array<uint64_t, 4> sums{};
    std::string error;
    if (!VolumeAnalysis::SumChannels(block, project.GetDataType(), int(project.GetChannelCount()), sums, error)) {
        Print(LogError, "%s", error.c_str());
        return false;
    }
    ProjectIO::DBAccessor db = project.GetDBAccessor();
    const int height = project.GetPyramidHeight();
    // The factor is 8 per pyramid level, 2 along each axis: height 2 gives 1 << 6 = 64. Height 0
    // needs no scaling. The bound keeps the shift inside 64 bits, with 60 as the largest; a height
    // outside the range leaves the sums unscaled.
    const uint64_t factor = height > 0 && height < 21 ? uint64_t(1) << (3 * height) : 1;
    bool stored = true;
    for (int c = 1; c <= 4; ++c) {
        const uint64_t estimate = sums[size_t(c - 1)] * factor;
        const std::string key = k_grayLevelKey + std::to_string(c);
        // The write stands before "&& stored" so that one failed write does not short-circuit the
        // ones after it.
        stored = db.WriteExperimentValue(key, estimate) && stored;
        // The project-wide record is the one GetTotalGrayLevelEstimate reads.
        stored = db.WriteValue(key, estimate) && stored;
    }
    return stored;
}

// Both conditions count, so a tab left selected on a hidden tablet requests nothing.
bool TabletShowsTab(ProjectSession& session, int tab) {
    return session.IsTabletShown() && session.GetTabletTab() == tab;
}

}  // namespace

// Requests a plain histogram pass (mode 0), but only while the transfer function menu or the
// tablet's histogram tab can show it. Otherwise the call does nothing.
void VoxelProject::CreateHistogram() {
    if (GetSession().IsMenuCurrent(k_transferFunctionMenu) || TabletShowsTab(GetSession(), k_histogramTab))
        m_octree.SetCreateHistogram(true, 0, false);
}

// Narrower than CreateHistogram: an open transfer function menu alone does not trigger the pass
// here.
void VoxelProject::UpdateHistogram() {
    if (TabletShowsTab(GetSession(), k_histogramTab)) m_octree.SetCreateHistogram(true, 0, false);
}

// Mode 2 asks for a threshold and mode 1, in AutoWindow, for a window. Neither depends on a menu
// being shown, since the result is applied and not just displayed.
void VoxelProject::AutoThreshold() { m_octree.SetCreateHistogram(true, 2, false); }

void VoxelProject::AutoWindow() {
    m_octree.SetCreateHistogram(true, 1, false);
    m_octree.SetAutoWindowSaturatedPercentage(glm::vec2(0.3f, 0.0f));
}

// Needs at least two channels to compare. The store is tested first, so the channel count is read
// only from an open project.
void VoxelProject::CalculateColoc() {
    if (TabletShowsTab(GetSession(), k_colocTab) && m_isStoreOpen && int(m_project.GetChannelCount()) > 1)
        m_octree.SetCalculateColoc(true);
}

void VoxelProject::CastRays() { m_octree.SetGetIntenVsDis(true); }

// Keeps the threshold within 1/255 to 1, so 0.001 becomes about 0.0039. The finite test comes
// first because std::clamp would hand a NaN straight through; a non-finite threshold becomes 1.
float VoxelProject::CountingThreshold(const RenderSchemesRender& render, int channel, int channelCount) {
    const float t = render.GetNativeThreshold(channel, channelCount > 1).x;
    return std::isfinite(t) ? std::clamp(t, 1.0f / 255.0f, 1.0f) : 1.0f;
}

// Starts an auto counter run. The guard tests the pointer and not IsDone, so a finished counter
// also blocks a new run until it is dropped, as ResetAutoCounter does.
void VoxelProject::TiledConvolution(bool async) {
    if (m_autoCounter) {
        Print(LogInfo, "========== Auto counter running. ==========");
        return;
    }
    if (!m_isStoreOpen) return;
    const RenderSchemes::Render* render = m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    const int channel = std::clamp(ConfigManager::GetIntVariable("autoCountChn"), 0, 3);
    // Without a current render the count uses 1/255, the lowest value CountingThreshold can
    // return.
    const float threshold =
        render ? CountingThreshold(*render, channel, int(m_project.GetChannelCount())) : 1.0f / 255.0f;
    AutoCounterServices services;
    services.octree = &m_octree;
    services.countingPoints = GetCountingPointManager();
    services.store = m_project;
    if (m_roiManager) {
        services.roiMin = m_roiManager->GetMin();
        services.roiMax = m_roiManager->GetMax();
    }
    m_autoCounter = std::make_shared<AutoCounter>(services, m_taskManager.get(), threshold, async);
    m_autoCounter->Run();
}

// Cancel comes before the release because the counter is shared: dropping this reference alone
// would not end a run that something else still holds.
void VoxelProject::ResetAutoCounter() {
    if (m_autoCounter) m_autoCounter->Cancel();
    m_autoCounter.reset();
}

// No counter counts as done. Where a counting point manager exists, a finished counter is not
// enough: the manager must also be drawing its temporary points.
bool VoxelProject::AreClimbersDone() const {
    if (!m_autoCounter) return true;
    CountingPointManager* points = GetCountingPointManager();
    return points ? points->GetDrawTempPoints() && m_autoCounter->IsDone() : m_autoCounter->IsDone();
}

// Meant to be called repeatedly while a counter exists. A bar is not opened for a run already at
// 1, and an open one is closed once progress reaches 1.
void VoxelProject::UpdateAutoCounterProgress() {
    if (!m_autoCounter) return;
    const float progress = m_autoCounter->GetProgress();
    ProjectSession& session = GetSession();
    if (!session.HasProgressBar() && progress != 1.0f) session.OpenProgressBar("Auto Counting");
    session.UpdateProgressBar(progress);
    if (session.HasProgressBar() && progress >= 1.0f) session.CloseProgressBar();
}

// Only queues the mask ids; AdvanceMaskStatisticsPass then requests them one by one. A new call
// replaces the ids still waiting, and an empty list leaves the pass off.
void VoxelProject::CreateStackForMaskMVD() {
    if (GetCurrentMultivariateDataSource() != k_maskStatisticsPlotSource) return;
    m_pendingMaskIds = m_octree.GetMaskedTags();
    m_maskStatisticsPassRunning = !m_pendingMaskIds.empty();
}

// Issues at most one request per call, taking ids from the back: {1, 2, 3} is measured as 3, 2, 1.
// One further call then ends the pass.
void VoxelProject::AdvanceMaskStatisticsPass() {
    if (!m_maskStatisticsPassRunning) return;
    // A pass of the driver still pending takes this view; the next view tries again.
    if (m_octree.GetHistogramRequested()) return;
    // Reached only after the last mask's request has cleared. The driver still has that mask's id
    // set, so the ROI manager's id, or 1 without a manager, is put back before the visible
    // histogram is requested again.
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

// Turns one mask's finished histogram into a table row, kept under the id as text, so a repeated
// id overwrites its entry in m_maskStatisticsRows.
void VoxelProject::UpdateMaskMVD(uint16_t maskId, const std::vector<glm::vec4>& bins) {
    VolumeAnalysis::MaskRowInput input;
    input.maskId = maskId;
    input.maskedVolume = m_octree.GetMaskedVolumeByID(maskId);
    input.means = m_octree.GetAverageIntensities();
    input.roiDimensions = m_roiManager ? m_roiManager->GetROIDimensions() : glm::vec3(0.0f);
    input.channelCount = m_isStoreOpen ? int(m_project.GetChannelCount()) : 1;
    const std::vector<std::string> row = VolumeAnalysis::MaskStatisticsRow(input, bins);
    m_maskStatisticsRows[std::to_string(maskId)] = row;
    MVD::Visualization& plot = *m_multivariatePlots[k_maskStatisticsPlotSource];
    // The columns depend on the channel count, so they are made when the first row arrives, before
    // it is added.
    if (plot.GetData().columns.empty()) MakeMaskStatisticsData(input.channelCount);
    plot.GetData().AddRow(std::to_string(maskId), row);
    // An id leaves the list when its pass is requested, so the list is empty by the time the last
    // row arrives. The plot therefore reloads once for the whole pass, not for each mask.
    if (m_pendingMaskIds.empty()) plot.Reload();
}

// Blocks the caller for up to m_blockWaitMs; StartCoarsestBlockRead does the same work through a
// task. True means a new estimate was fully written, so a project that already has one returns
// false.
bool VoxelProject::EstimateTotalGrayValue() {
    if (!m_isStoreOpen) return false;
    if (m_project.GetBlockSize() == glm::ivec3(0) || HasGrayValueEstimate(m_project)) return false;
    const ProjectIO::BlockTicket ticket = m_project.RequestBlock(0, 0);
    const ProjectIO::BlockTicket::State state = ticket.WaitFor(std::chrono::milliseconds(m_blockWaitMs));
    if (state != ProjectIO::BlockTicket::State::Ready) {
        ReportCoarsestBlockMissing(ticket, state, m_blockWaitMs);
        return false;
    }
    return StoreGrayValueEstimate(m_project, ticket.GetRaster());
}

// The order matters: the ticket settles, the task that waits on it finishes, and then its
// main-thread half stores the results. True means the read has settled, which includes a failed
// read; only a timeout returns false.
bool VoxelProject::WaitForCoarsestBlockRead(std::chrono::milliseconds limit) {
    if (m_coarsestBlockWait.WaitFor(limit) == ProjectIO::BlockTicket::State::Pending) return false;
    m_taskManager->WaitUntilIdle();
    m_taskManager->ProcessMainThreadTasks();
    return true;
}

// One read of the block serves both the hash and the estimate, and no read is requested when the
// project already has both.
void VoxelProject::StartCoarsestBlockRead() {
    if (!m_isStoreOpen || !m_taskManager || m_project.GetBlockSize() == glm::ivec3(0)) return;
    const bool wantsHash = m_project.GetBlockHash().empty();
    const bool wantsEstimate = !HasGrayValueEstimate(m_project);
    if (!wantsHash && !wantsEstimate) return;
    // The task waits on a ticket of its own, which closing the project can end.
    const ProjectIO::BlockTicket wait;
    // Failing the previous ticket ends the wait of a task still holding it. This has to precede
    // the assignment, or the new read would be failed instead.
    m_coarsestBlockWait.SetFailed("another project file was opened");
    m_coarsestBlockWait = wait;
    m_project.RequestBlock(0, 0).OnSettled([wait](const ProjectIO::BlockTicket& block) {
        if (block.GetState() == ProjectIO::BlockTicket::State::Ready)
            wait.SetReady(block.GetRaster());
        else
            wait.SetFailed(block.GetReason());
    });
    // Carries the outcome of the wait from the task's first function to its second.
    auto state = std::make_shared<ProjectIO::BlockTicket::State>(ProjectIO::BlockTicket::State::Pending);
    const int waitMs = m_blockWaitMs;
    // The task holds its own copy, so its results go to the project that was read even if
    // m_project has been replaced by then.
    ProjectIO::Project project = m_project;
    m_taskManager->AddTask(std::make_unique<Task>(
        [wait, state, waitMs] { *state = wait.WaitFor(std::chrono::milliseconds(waitMs)); },
        [wait, state, waitMs, project, wantsHash, wantsEstimate]() mutable {
            // Decides by the recorded outcome, not the ticket's present state, so a block that
            // arrives after the time limit is still reported as missing.
            if (*state != ProjectIO::BlockTicket::State::Ready) {
                ReportCoarsestBlockMissing(wait, *state, waitMs);
                return;
            }
            const Raster block = wait.GetRaster();
            if (wantsHash) project.CreateBlockHash(block);
            if (wantsEstimate) StoreGrayValueEstimate(project, block);
        },
        "Read the coarsest block"));
}
