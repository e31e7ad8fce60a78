#pragma once
// The onion series' services from a project: grab handles as spheres in an object scene of
// the series' own (the onion tool picks in it), the write guards and shared state of the
// session, the project's current frame and placement, and number labels from the session's
// label factory.
#include <memory>

#include "regions/pointtracemanager/onionhost.h"
#include "projects/projectcountinghost.h"

class BaseProject;
class InteractiveSphere;
class ObjectScene;

class ProjectOnionHost : public OnionTrackingHost {
public:
    explicit ProjectOnionHost(BaseProject& project);
    // The session's services and a scene of its own for a manager that no project owns: it
    // has no frames to draw into.
    explicit ProjectOnionHost(SessionLink session);
    ~ProjectOnionHost() override;

    OnionHandlePtr AddHandle(float radius) override;
    void RemoveHandle(const OnionHandlePtr& handle) override;
    void UpdateHandles() override;
    ProjectIO::WriteGuardAnswers GetWriteGuardAnswers() override;
    void PublishOnionSeries(const std::string& hash,
                            const std::map<int32_t, ProjectIO::OnionSeriesRecord>& series) override;
    bool HasSharedContent() override;
    bool ReadSharedSeriesHash(std::string& hash) override;
    bool ReadSharedSeries(std::map<int32_t, ProjectIO::OnionSeriesRecord>& series) override;
    bool GetFrameState(OnionFrameState& state) override;
    std::shared_ptr<KZ::Texture> GetNumberTexture(const std::string& text) override;

    const std::shared_ptr<ObjectScene>& GetObjectScene() const { return m_scene; }
    // The sphere a hand grabs for a handle this host made; null for any other handle.
    static std::shared_ptr<InteractiveSphere> SceneSphere(const OnionHandlePtr& handle);

private:
    BaseProject* m_project = nullptr;
    SessionLink m_session;
    std::shared_ptr<ObjectScene> m_scene;
};
