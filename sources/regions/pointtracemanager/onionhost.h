#pragma once
// What the open project and its session offer the onion series: grab handles in a scene of
// the series' own, the write guards, the shared world state, the project's frame and
// placement, and label textures. EmptyOnionTrackingHost answers "nothing there", which is what
// the project store's short-lived managers (file imports and exports) get; their handles are
// plain records that no hand can reach.
#include <map>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "projectfileio/annotationrecords.h"

namespace KZ {
class Texture;
}

// The grabbable sphere that stands at a series' point of the current frame.
class OnionHandle {
public:
    virtual ~OnionHandle() = default;
    virtual glm::vec3 GetPosition() const = 0;
    // Places the handle with the identity rotation.
    virtual void SetPosition(const glm::vec3& position) = 0;
    virtual bool GetEnabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    // Set while a grab has moved the handle; the releasing tool clears it.
    virtual bool GetMoved() const = 0;
    virtual float GetRadius() const = 0;
    // A hand takes or lets go of the handle: the handle's grab or release callbacks run on the
    // change. A drag places the held handle and marks it moved, so that the series takes the
    // place over; the releasing hand clears the mark.
    virtual void SetGrabbed(bool grabbed) { m_held = grabbed; }
    bool GetGrabbed() const { return m_held; }
    virtual void DragTo(const glm::vec3& position) { SetPosition(position); }
    virtual void ClearMoved() = 0;

private:
    bool m_held = false;
};
using OnionHandlePtr = std::shared_ptr<OnionHandle>;

// A handle outside any scene.
class PlainOnionHandle : public OnionHandle {
public:
    explicit PlainOnionHandle(float radius) : m_radius(radius) {}
    glm::vec3 GetPosition() const override { return m_position; }
    void SetPosition(const glm::vec3& position) override { m_position = position; }
    bool GetEnabled() const override { return m_enabled; }
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    bool GetMoved() const override { return m_moved; }
    float GetRadius() const override { return m_radius; }
    void DragTo(const glm::vec3& position) override {
        m_position = position;
        m_moved = true;
    }
    void ClearMoved() override { m_moved = false; }

private:
    glm::vec3 m_position{0.0f};
    bool m_moved = false;
    float m_radius;
    bool m_enabled = true;
};

// Where the project stands this frame.
struct OnionFrameState {
    int currentFrame = -1;
    // The inverse of the project's model matrix (world to project).
    glm::mat4 inverseModel{1.0f};
    // Project units per room unit: drawn sizes are given in room units, so that the series
    // keep their size in the room whatever the project's scale.
    float roomToProject = 1.0f;
};

class OnionTrackingHost {
public:
    virtual ~OnionTrackingHost() = default;

    // ---- handles ------------------------------------------------------------------------
    // A new sphere of `radius` at the origin, added to the series' scene (group "Default").
    virtual OnionHandlePtr AddHandle(float radius) = 0;
    virtual void RemoveHandle(const OnionHandlePtr& handle) = 0;
    // The scene's per-frame update of its objects.
    virtual void UpdateHandles() = 0;

    // ---- write guards and the shared state ------------------------------------------------
    virtual ProjectIO::WriteGuardAnswers GetWriteGuardAnswers() = 0;
    virtual void PublishOnionSeries(const std::string& hash,
                                    const std::map<int32_t, ProjectIO::OnionSeriesRecord>& series) = 0;
    // Whether shared content arrived (this frame) for the series to follow.
    virtual bool HasSharedContent() = 0;
    // The shared series digest text; false when the stored text has no terminator within its
    // 65 bytes.
    virtual bool ReadSharedSeriesHash(std::string& hash) = 0;
    // The shared series section; false when it does not parse within its bytes. An empty
    // section reads as no series.
    virtual bool ReadSharedSeries(std::map<int32_t, ProjectIO::OnionSeriesRecord>& series) = 0;

    // ---- the project ------------------------------------------------------------------------
    // False when there is no volume project to draw into.
    virtual bool GetFrameState(OnionFrameState& state) = 0;
    // The texture of a series number; null without a label factory.
    virtual std::shared_ptr<KZ::Texture> GetNumberTexture(const std::string& text) = 0;
};

// A host with no project and no session: plain handles that no hand can reach, nothing
// shared, no frame. Hosts that answer only a few calls (tests) derive from it.
class EmptyOnionTrackingHost : public OnionTrackingHost {
public:
    OnionHandlePtr AddHandle(float radius) override { return std::make_shared<PlainOnionHandle>(radius); }
    void RemoveHandle(const OnionHandlePtr& handle) override {}
    void UpdateHandles() override {}
    ProjectIO::WriteGuardAnswers GetWriteGuardAnswers() override { return {}; }
    void PublishOnionSeries(const std::string& hash,
                            const std::map<int32_t, ProjectIO::OnionSeriesRecord>& series) override {}
    bool HasSharedContent() override { return false; }
    bool ReadSharedSeriesHash(std::string& hash) override { return false; }
    bool ReadSharedSeries(std::map<int32_t, ProjectIO::OnionSeriesRecord>& series) override { return false; }
    bool GetFrameState(OnionFrameState& state) override { return false; }
    std::shared_ptr<KZ::Texture> GetNumberTexture(const std::string& text) override { return nullptr; }
};
