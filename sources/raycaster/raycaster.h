#pragma once
// Measures a slab of porous material in the open volume: the volume renderer casts a square
// grid of parallel rays through a box and hands back the intensity along every ray; the
// ray caster finds where each ray enters and leaves the material, smooths both surfaces,
// measures the slab's thickness, classifies the voxels between the surfaces into solid and
// empty, keeps finished casts as numbered sites and exports them. Frame thread only, except
// the snapshot task of an export.
//
// Box space is the cube [-1, 1]^3; `m_box` maps it into the project's local space. Rays run
// along the box's y axis from y = +1 to y = -1; ray (row r, column c) of an n x n grid lies
// at x = ((c + 0.5) / n) * 2 - 1, z = ((r + 0.5) / n) * 2 - 1, and sample k of N lies at
// depth 1 - (2k + 1) / N.
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "volume/octreedriver/octreedriverhost.h"
#include "rendering/kztexture/kzglhandle.h"
#include "raycaster/raycasterhost.h"

class GeometryRenderer;
class LineRunSync;
class Raster;
namespace KZ {
class Texture;
}

struct RaySite {
    float thickness = 0.0f;
    float grayLevel = 0.0f;
    float porosity = 0.0f;
    double sampleGraySum = 0.0;
    float area = 0.0f;
    double bandVoxelCount = 0.0;
    double bandGraySum = 0.0;
    glm::mat4 box{1.0f};
};

struct RayCasterLabel {
    glm::ivec2 size{0};
    std::shared_ptr<KZ::Texture> texture;
    glm::mat4 box{1.0f};
};

class RayCaster : public OctreeRayCaster {
public:
    static constexpr int k_maxGridSize = 256;
    // How long a synchronous cast started by a peer may hold the frame.
    static constexpr double k_syncCastSeconds = 5.0;

    RayCaster();
    ~RayCaster() override;
    RayCaster(const RayCaster&) = delete;
    RayCaster& operator=(const RayCaster&) = delete;

    // The project's services; null restores the empty host. The caller keeps it alive.
    void SetHost(RayCasterHost* host);
    RayCasterHost& GetHost() { return *m_host; }

    // ---- used by the volume renderer ---------------------------------------------------------
    void ComputeGridSize(const glm::vec3& voxelSize);
    glm::vec2 GetGridSize() const { return m_gridSize; }
    void SetGridSize(const glm::vec2& size) { m_gridSize = size; }
    static int GetMaxGridSize() { return k_maxGridSize; }
    const glm::mat4& GetBox() const { return m_box; }
    void SetBox(const glm::mat4& box) { m_box = box; }
    void SetEnlargedBox(bool enlarged, const glm::mat4& box);
    // Sums, extra values and counts, one vector per ray in row order, one entry per sample.
    void SetRayResults(const std::vector<std::vector<float>>& sums, const std::vector<std::vector<float>>& extra,
                       const std::vector<std::vector<float>>& counts);
    bool UsesColourMap() const;
    void BindColourMap();

    // The octree driver's view of the same operations: its box is the cube [-0.5, 0.5]^3
    // whose rays run from y = -0.5 upwards, and its three series are the intensity sum, the
    // voxels seen and the non-empty voxels.
    void FitPlaneResolution(const glm::vec3& voxelSize) override { ComputeGridSize(voxelSize); }
    glm::vec2 GetPlaneResolution() override { return m_gridSize; }
    void SetPlaneResolution(const glm::vec2& resolution) override { m_gridSize = resolution; }
    glm::mat4 GetBoxTransform() override;
    void SetBoxTransform(const glm::mat4& transform) override;
    void SaveBoxTransform(bool save, const glm::mat4& transform) override;
    void SetIntensityProfiles(const std::vector<std::vector<float>>& sums,
                              const std::vector<std::vector<float>>& voxels,
                              const std::vector<std::vector<float>>& filled) override;
    bool HasColorMap() override { return UsesColourMap(); }
    void BindColorMap() override { BindColourMap(); }

    // ---- used by the tool and the project -------------------------------------------------------
    void SetThresholds(float low, float high);
    glm::vec2 GetThresholds() const { return {m_lowThreshold, m_highThreshold}; }
    bool HasResults() const { return m_hasResults; }
    bool HasUnsavedCast() const { return m_hasUnsavedCast; }
    void SetHasUnsavedCast(bool unsaved) { m_hasUnsavedCast = unsaved; }
    bool GetAutoSave() const { return m_autoSave; }
    void SetAutoSave(bool autoSave) { m_autoSave = autoSave; }
    bool GetShowRays() const { return m_showRays; }
    void SetShowRays(bool show) { m_showRays = show; }
    void SetMapMode(int mode) { m_mapMode = mode; }
    void SetColourMap(std::shared_ptr<Raster> map) { m_colourMap = std::move(map); }
    const std::shared_ptr<Raster>& GetColourMap() const { return m_colourMap; }
    // Layers of the colour map the analysis makes; map mode 3 shows none.
    static constexpr int k_mapThickness = 0, k_mapEntryDepth = 1, k_mapMeanIntensity = 2, k_mapLayers = 3;
    void SetChangeFlags(bool a, bool b) { m_changeFlags = {a, b}; }
    std::array<bool, 2> GetChangeFlags() const { return m_changeFlags; }
    std::vector<glm::vec4> GetHistogram() const { return m_histogram; }
    glm::vec3 GetBoxDimensions() const;
    void ResetCast();
    void Update();

    void FindSurfaces();
    void AnalyseSurfaces();

    // ---- the hand tool's view of one site --------------------------------------------------------
    // A site is cast once the tool has placed it and asked the renderer; it is active until it
    // is saved or reset, and measured once the renderer delivered its rays.
    void SetSiteTransform(const glm::mat4& box) { m_box = box; }
    void ResetSite() { ResetCast(); }
    bool HasActiveSite() const { return m_hasUnsavedCast; }
    void SetHasActiveSite(bool active) { m_hasUnsavedCast = active; }
    bool IsMeasurementReady() const { return m_hasResults; }
    // While set, a measured site is saved at once, without waiting for the hand's "save".
    bool GetSkipPreview() const { return m_autoSave; }
    void SetSkipPreview(bool skip) { m_autoSave = skip; }
    // Fractions of the ray length; the pair is kept as given (the menu orders it).
    void SetDistanceThresholds(float low, float high) { SetThresholds(low, high); }
    glm::vec2 GetDistanceThresholds() const { return GetThresholds(); }
    // First entry: the right hand's menu; second: the left hand's.
    void SetAreMenusDirty(bool right, bool left) { SetChangeFlags(right, left); }
    std::array<bool, 2> GetAreMenusDirty() const { return m_changeFlags; }
    bool IsExportPending() const { return IsExporting(); }
    glm::vec3 GetSiteDimensions() const { return GetBoxDimensions(); }
    void ClearStatistics() { ClearStatisticsLabels(); }
    // The site box the hand holds, drawn for this user and handed to `sync` for the others.
    void DrawPreview(const glm::mat4& box, LineRunSync* sync) { DrawCastBox(box, sync); }
    int GetMapMode() const { return m_mapMode; }

    // ---- sites, statistics and export ----------------------------------------------------------
    void SaveSite();
    void UpdateStatistics(const glm::mat4& box);
    void ClearStatisticsLabels() { m_statisticsLabels.clear(); }
    void DeleteSavedSites();
    void RequestExport() {
        *m_exportRequested = true;
        m_exportWritten = false;
    }
    bool IsExporting() const { return *m_exportRequested; }
    // Writes the CSV file and arms the snapshot once per request.
    void ExportCSV();
    // `sync` (may be null) copies each run for the other users.
    void DrawCastBox(const glm::mat4& box, LineRunSync* sync);
    void DrawBoxEdges(GeometryRenderer* renderer, LineRunSync* sync, const glm::mat4& box, float size);
    void DrawRays();
    void DrawLabels(GeometryRenderer* renderer);

    // ---- measured values -------------------------------------------------------------------------
    float GetAverageThickness() const { return m_avgThickness; }
    float GetPorosity() const { return m_porosity; }
    double GetAverageGrayLevel() const { return m_avgGrayLevel; }
    double GetBandGraySum() const { return m_bandGraySum; }
    double GetBandVoxelCount() const { return m_bandVoxelCount; }
    double GetSampleGraySum() const { return m_sampleGraySum; }
    float GetCrossSectionArea() const { return m_crossSectionArea; }
    int GetMissedRays() const { return m_missedRays; }
    const glm::vec3& GetMeanNormal() const { return m_meanNormal; }
    const std::vector<glm::vec3>& GetRayResults() const { return m_rayResults; }
    const std::vector<glm::vec2>& GetRayGrid() const { return m_rayGrid; }
    const std::vector<std::vector<float>>& GetRaySamples() const { return m_raySamples; }
    const std::vector<std::vector<float>>& GetRayCounts() const { return m_rayCounts; }
    const std::vector<float>& GetMeanProfile() const { return m_meanProfile; }
    int GetSamplesPerRay() const { return m_samplesPerRay; }
    bool GetBoxEnlarged() const { return m_boxEnlarged; }
    const std::map<int, RaySite>& GetSites() const { return m_sites; }
    int GetNextSiteId() const { return m_nextSiteId; }
    const std::vector<RayCasterLabel>& GetStatisticsLabels() const { return m_statisticsLabels; }
    const std::vector<RayCasterLabel>& GetSiteLabels() const { return m_siteLabels; }
    bool GetLaunchCastDone() const { return m_launchCastDone; }
    // How the last synchronous cast (started by a peer) ended.
    RayCastWait GetLastSyncCast() const { return m_lastSyncCast; }
    // The file the last export wrote; empty when it wrote none.
    const std::string& GetLastExportPath() const { return m_lastExportPath; }

private:
    void FollowSharedState();
    void RunSynchronousCast();
    void LaunchCast();
    void DrawSites();
    // The colour map of the rays that reach the exit surface, from the analysed results.
    void BuildColourMap(int width);

    std::array<bool, 2> m_changeFlags{false, false};
    float m_lowThreshold = 0.0f, m_highThreshold = 1.0f;
    std::vector<glm::vec4> m_histogram;
    std::vector<float> m_meanProfile;
    std::vector<std::vector<float>> m_raySamples;
    std::vector<std::vector<float>> m_rayCounts;
    std::vector<std::vector<float>> m_rayExtra;
    std::vector<glm::vec3> m_rayResults;
    std::vector<glm::vec2> m_rayGrid;
    std::shared_ptr<Raster> m_colourMap;
    bool m_hasUnsavedCast = false;
    // Cleared by the snapshot task on a worker thread, which may outlive the ray caster.
    std::shared_ptr<std::atomic<bool>> m_exportRequested = std::make_shared<std::atomic<bool>>(false);
    bool m_showRays = true;
    float m_avgThickness = 0.0f;
    double m_avgGrayLevel = 0.0;
    double m_bandGraySum = 0.0;
    double m_bandVoxelCount = 0.0;
    float m_porosity = 0.0f;
    double m_sampleGraySum = 0.0;
    float m_crossSectionArea = 0.0f;
    int m_missedRays = 0;
    bool m_hasResults = false;
    bool m_needsProcessing = false;
    bool m_launchCastDone = false;
    bool m_autoSave = true;
    bool m_boxEnlarged = false;
    // The peer's box whose cast ended without results: not cast again until the box changes.
    glm::mat4 m_failedSharedBox{0.0f};
    glm::mat4 m_savedBox{1.0f};
    glm::vec3 m_meanNormal{0.0f};
    glm::mat4 m_box{0.0f};
    glm::vec2 m_gridSize{3.0f, 3.0f};
    int m_samplesPerRay = 256;
    // Made on first use, deleted with the ray caster.
    KZ::GLTexture m_colourMapTexture;
    int m_mapMode = 0;
    std::map<int, RaySite> m_sites;
    std::vector<RayCasterLabel> m_statisticsLabels, m_siteLabels;
    int m_nextSiteId = 0;

    RayCasterHost* m_host = nullptr;
    // The request whose CSV has been written; a new request writes again.
    bool m_exportWritten = false;
    RayCastWait m_lastSyncCast = RayCastWait::Delivered;
    std::string m_lastExportPath;
};
