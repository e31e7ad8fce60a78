#pragma once
// The count proofreader: divides the counted box into a grid of regions of at most 100
// points, walks a sample of them with a stride while the user adds missed points and deletes
// wrong ones, and estimates the corrected total with a 95-percent margin. One per project;
// frame thread only.
#include <map>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "pointannotations/countingpointmanager/countingpointhost.h"
#include "pointannotations/countingpointmanager/proofsession.h"
#include "projectfileio/dbaccessor.h"

class GeometryRenderer;

class CountProofreader {
public:
    // A region never holds more than this many points, unless they sit closer together than
    // the finest grid the subdivision may reach.
    static constexpr int k_maxRegionPoints = 100;
    // The finest grid: this many regions along an axis.
    static constexpr int k_maxGridSide = 64;

    CountProofreader();

    // Keeps the accessor and reads the stored session (default when absent or damaged).
    void InjectDB(ProjectIO::DBAccessor db);
    void Reset();
    void SetBounds(const glm::vec3& min, const glm::vec3& max) { m_bounds = {min, max}; }
    void SetupRegions(const std::vector<glm::vec3>& points);

    void StartSession();
    // False (logged) when the stored session cannot be resumed: no regions, or a current
    // region, stride or visited region outside them. Nothing changes then.
    bool RestoreSession();
    void FinishSession();
    ProofSession GetSession() const { return m_session; }
    // Forgets the stored session, in memory and in the database.
    void DeleteSession();

    bool HasSubregions() const { return !m_regions.empty(); }
    int GetMaxStride() const;
    // 100 with fewer than two strides in the table; 0 for a stride the table does not hold.
    float GetStridePercentage(int stride) const;
    int GetStride() const { return m_stride; }
    // Strides below 1 are refused (logged); the stride stays.
    void SetStride(int stride);
    bool NextRegion();
    void PreviousRegion();
    void RecordAddition(bool add);
    void RecordDeletion(bool remove);
    // (sample mean, standard deviation, sampling error).
    glm::vec3 ComputeStatistics() const;
    // The current region's box, grown by a tenth of a region per side with the configuration
    // boolean showProofRegionOvelap. Empty box at the origin without regions.
    CountingBox GetRegionBox() const;

    // Times the current region, shows the running figures and its box, and crops the volume
    // to it while `proofreading`.
    void Update(float dt, GeometryRenderer* renderer, CountingPointHost& host, bool proofreading);
    void PrintSessionResults(CountingPointHost& host) const;

    // Readers for the menus and tests.
    const std::vector<glm::vec3>& GetRegions() const { return m_regions; }
    const std::map<int, float>& GetStridePercentages() const { return m_stridePercentages; }
    const std::map<int, int>& GetRegionCounts() const { return m_regionCounts; }
    const std::vector<int>& GetVisited() const { return m_visited; }
    glm::vec3 GetRegionSize() const { return m_regionSize; }
    int GetRegionCount() const { return m_regionCount; }
    int GetRegionsProofed() const { return m_regionsProofed; }
    int GetCurrentRegion() const { return m_currentRegion; }
    float GetPercentProofed() const { return m_percentProofed; }
    int GetAdditions() const { return m_additions; }
    int GetDeletions() const { return m_deletions; }
    int GetOriginalCount() const { return m_originalCount; }

private:
    float RegionShare() const;
    void ClearWalk();

    CountingBox m_bounds{glm::vec3(0.0f), glm::vec3(0.0f)};
    std::vector<glm::vec3> m_regions;
    std::vector<int> m_visited;
    std::map<int, float> m_regionTimes;
    std::map<int, int> m_regionCounts;
    std::map<int, float> m_stridePercentages;
    int m_originalCount = 0;
    glm::vec3 m_regionSize{0.0f};
    int m_deletions = 0;
    int m_additions = 0;
    int m_regionCount = 0;
    int m_regionsProofed = 0;
    int m_currentRegion = 0;
    int m_stride = 1;
    float m_percentProofed = 0.0f;
    ProjectIO::DBAccessor m_db;
    ProofSession m_session;
};
