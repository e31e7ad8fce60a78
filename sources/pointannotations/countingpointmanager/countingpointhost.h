#pragma once
// What the open project and its session offer the counting points and the proofreader of the
// project. The project hands one over; every answer defaults to "nothing there", which is what
// the project store's short-lived managers (file imports and exports) work with.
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
    virtual ProjectIO::WriteGuardAnswers GetWriteGuardAnswers() { return {}; }
    // The whole list and the whole colour map, in that order.
    virtual void PublishCountingPoints(const std::vector<ProjectIO::ColorPointRecord>& points,
                                       const std::map<int, int>& colorMap) {}
    virtual void PublishCountingPointUniqueID(int id) {}
    // False unless the world state holds applied state (from a session server, a narration
    // or key-frame playback); then the lists it holds.
    virtual bool ReadAppliedCountingPoints(SharedCountingPoints& shared) { return false; }

    // ---- the project ----------------------------------------------------------------------
    // The project's proofreader; null without one.
    virtual CountProofreader* GetProofreader() { return nullptr; }
    // The drawn region-of-interest box, if any.
    virtual bool GetIsRoiDrawn() { return false; }
    virtual bool GetShowRoi() { return false; }
    virtual void SetShowRoi(bool show) {}
    virtual CountingBox GetRoi() { return {glm::vec3(0.0f), glm::vec3(0.0f)}; }
    // The project's bounding box, corners ordered per axis.
    virtual CountingBox GetBoundingBox() { return {glm::vec3(0.0f), glm::vec3(0.0f)}; }
    // Restricts the volume draw to the box, or the whole volume again.
    virtual void CropVolume(const CountingBox& box) {}
    virtual void UncropVolume() {}
    // Project units per room unit: points keep their drawn size in the room whatever the
    // project's scale.
    virtual float GetRoomToProjectScale() { return 1.0f; }
    // Writes the points (inside the region of interest `box`) into a fresh mask of the
    // region and stores it as the region's mask; false when the project has no mask to write.
    virtual bool InjectPointsIntoMask(const std::vector<glm::vec3>& points, const CountingBox& box) { return false; }
    // One line of the room's text display.
    virtual void PushTextline(const std::string& line) {}
};
