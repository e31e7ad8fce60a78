#pragma once
// What the open project and its session offer the measurements of the project: the write
// guards, the shared world state's lists, the project's placement and unit, the label
// handles in the scene and the label textures. EmptyMeasuringToolHost answers "nothing there",
// which is what the project store's short-lived managers (file imports and exports) get.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "projectfileio/annotationrecords.h"

namespace KZ {
class Texture;
}

// A grabbable label handle of one length measurement, as the scene holds it.
class MeasurementLabel {
public:
    virtual ~MeasurementLabel() = default;
    // The 1-based number of the measurement the handle labels.
    virtual int GetIndex() const = 0;
    virtual void SetIndex(int index) = 0;
    // Where the handle is in the project's physical coordinates; follows every drag.
    virtual glm::vec3 GetSecondPosition() const = 0;
    // Puts the handle at a world position without touching its second position.
    virtual void PlaceInWorld(const glm::vec3& world) = 0;
};

class MeasuringToolHost {
public:
    virtual ~MeasuringToolHost() = default;

    // ---- write guards, sessions and the shared lists ----------------------------------------
    virtual ProjectIO::WriteGuardAnswers GetWriteGuardAnswers() = 0;
    // A multiplayer session is connected or replayed.
    virtual bool IsMultiplayerActive() = 0;
    // The client's state (2 connected) and the narration player's (2 playing, 3 paused).
    virtual int GetMultiplayerState() = 0;
    virtual int GetNarrationPlayerState() = 0;
    virtual void PublishAngleMeasurements(const std::vector<ProjectIO::AngleRecord>& angles) = 0;
    virtual void PublishLengthMeasurements(const std::vector<std::vector<ProjectIO::AnchorRecord>>& lengths) = 0;
    // False unless the world state holds applied state; then the lists its sections hold
    // (a section that is empty or does not parse gives an empty list).
    virtual bool ReadAppliedMeasurements(std::vector<ProjectIO::AngleRecord>& angles,
                                         std::vector<std::vector<ProjectIO::AnchorRecord>>& lengths) = 0;

    // ---- the project ------------------------------------------------------------------------
    // Project (physical) coordinates to the world and back.
    virtual glm::mat4 GetModelMatrix() = 0;
    virtual glm::mat4 GetInverseModelMatrix() = 0;
    // Project units per room unit: drawn sizes are given in room units.
    virtual float GetRoomToProjectScale() = 0;
    virtual std::string GetProjectUnit() = 0;

    // ---- scene and texts ----------------------------------------------------------------------
    // A new handle in the scene at `world`, with its second position `second`; the handle
    // follows drags itself and runs `onRelease` when a grab of it ends. Null without a scene.
    virtual std::shared_ptr<MeasurementLabel> AddLabel(int index, const glm::vec3& world, const glm::vec3& second,
                                                       std::function<void(const MeasurementLabel&)> onRelease) = 0;
    virtual void RemoveLabel(const std::shared_ptr<MeasurementLabel>& label) = 0;
    // The pixels `text` takes in the "ScaleBar" font (its padded width and its height), as the
    // label textures draw it; (0, 0) without a text engine.
    virtual glm::ivec2 MeasureLabelText(const std::string& text, bool flag) = 0;
    // The texture of `text` in the "ScaleBar" font; null without a label factory.
    virtual std::shared_ptr<KZ::Texture> GetLabelTexture(const std::string& text, const glm::vec4& textColor,
                                                         const glm::vec4& background, const glm::ivec2& size,
                                                         bool flag) = 0;
};

// A host with no project and no session: nothing there, nothing shared, placed at the origin.
// Hosts that answer only a few calls (tests) derive from it.
class EmptyMeasuringToolHost : public MeasuringToolHost {
public:
    ProjectIO::WriteGuardAnswers GetWriteGuardAnswers() override { return {}; }
    bool IsMultiplayerActive() override { return false; }
    int GetMultiplayerState() override { return 0; }
    int GetNarrationPlayerState() override { return 0; }
    void PublishAngleMeasurements(const std::vector<ProjectIO::AngleRecord>& angles) override {}
    void PublishLengthMeasurements(const std::vector<std::vector<ProjectIO::AnchorRecord>>& lengths) override {}
    bool ReadAppliedMeasurements(std::vector<ProjectIO::AngleRecord>& angles,
                                 std::vector<std::vector<ProjectIO::AnchorRecord>>& lengths) override { return false; }
    glm::mat4 GetModelMatrix() override { return glm::mat4(1.0f); }
    glm::mat4 GetInverseModelMatrix() override { return glm::mat4(1.0f); }
    float GetRoomToProjectScale() override { return 1.0f; }
    std::string GetProjectUnit() override { return {}; }
    std::shared_ptr<MeasurementLabel> AddLabel(int index, const glm::vec3& world, const glm::vec3& second,
                                               std::function<void(const MeasurementLabel&)> onRelease) override {
        return nullptr;
    }
    void RemoveLabel(const std::shared_ptr<MeasurementLabel>& label) override {}
    glm::ivec2 MeasureLabelText(const std::string& text, bool flag) override { return {0, 0}; }
    std::shared_ptr<KZ::Texture> GetLabelTexture(const std::string& text, const glm::vec4& textColor,
                                                 const glm::vec4& background, const glm::ivec2& size,
                                                 bool flag) override {
        return nullptr;
    }
};
