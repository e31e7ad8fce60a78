#pragma once
// What the open project and its session offer the counting points and the proofreader of the
// project. The project hands one over; EmptyCountingPointHost answers "nothing there", which
// is what the project store's short-lived managers (file imports and exports) work with.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "projectfileio/annotationrecords.h"

class CountProofreader;

// An axis-aligned box in project coordinates: minimum corner, maximum corner.
using CountingBox = std::pair<glm::vec3, glm::vec3>;

// The counting lists of the shared world state.
struct SharedCountingPoints {
    std::vector<ProjectIO::ColorPointRecord> points;  // scene units
    bool hasPoints = false;                           // section 7 held a list
    std::map<int, int> colorMap;
    bool hasColorMap = false;  // section 8 held a map
    int uniqueID = 0;          // the shared next id of the global block
};

class CountingPointHost {
public:
    virtual ~CountingPointHost() = default;

    // ---- write guards and multiplayer ----------------------------------------------------
    virtual ProjectIO::WriteGuardAnswers GetWriteGuardAnswers() = 0;
    // The whole list and the whole colour map, in that order.
    virtual void PublishCountingPoints(const std::vector<ProjectIO::ColorPointRecord>& points,
                                       const std::map<int, int>& colorMap) = 0;
    virtual void PublishCountingPointUniqueID(int id) = 0;
    // False unless the world state holds applied state (from a session server, a narration
    // or key-frame playback); then the lists it holds.
    virtual bool ReadAppliedCountingPoints(SharedCountingPoints& shared) = 0;

    // ---- the project ----------------------------------------------------------------------
    // The project's proofreader; null without one.
    virtual CountProofreader* GetProofreader() = 0;
    // The drawn region-of-interest box, if any.
    virtual bool GetIsRoiDrawn() = 0;
    virtual bool GetShowRoi() = 0;
    virtual void SetShowRoi(bool show) = 0;
    virtual CountingBox GetRoi() = 0;
    // The project's bounding box, corners ordered per axis.
    virtual CountingBox GetBoundingBox() = 0;
    // Restricts the volume draw to the box, or the whole volume again.
    virtual void CropVolume(const CountingBox& box) = 0;
    virtual void UncropVolume() = 0;
    // Project units per room unit: points keep their drawn size in the room whatever the
    // project's scale.
    virtual float GetRoomToProjectScale() = 0;
    // Writes the points (inside the region of interest `box`) into a fresh mask of the
    // region and stores it as the region's mask; false when the project has no mask to write.
    virtual bool InjectPointsIntoMask(const std::vector<glm::vec3>& points, const CountingBox& box) = 0;
    // One line of the room's text display.
    virtual void PushTextline(const std::string& line) = 0;
};

// A host with no project and no session: nothing there, nothing shared. Hosts that answer
// only a few calls (tests, a tool's proofreader) derive from it.
class EmptyCountingPointHost : public CountingPointHost {
public:
    ProjectIO::WriteGuardAnswers GetWriteGuardAnswers() override { return {}; }
    void PublishCountingPoints(const std::vector<ProjectIO::ColorPointRecord>& points,
                               const std::map<int, int>& colorMap) override {}
    void PublishCountingPointUniqueID(int id) override {}
    bool ReadAppliedCountingPoints(SharedCountingPoints& shared) override { return false; }
    CountProofreader* GetProofreader() override { return nullptr; }
    bool GetIsRoiDrawn() override { return false; }
    bool GetShowRoi() override { return false; }
    void SetShowRoi(bool show) override {}
    CountingBox GetRoi() override { return {glm::vec3(0.0f), glm::vec3(0.0f)}; }
    CountingBox GetBoundingBox() override { return {glm::vec3(0.0f), glm::vec3(0.0f)}; }
    void CropVolume(const CountingBox& box) override {}
    void UncropVolume() override {}
    float GetRoomToProjectScale() override { return 1.0f; }
    bool InjectPointsIntoMask(const std::vector<glm::vec3>& points, const CountingBox& box) override { return false; }
    void PushTextline(const std::string& line) override {}
};
