#pragma once
// The counting points' services from a project: the write guards and the shared lists of the
// session, the project's proofreader and bounding box, and the room's text display. A project
// with a volume adds its region of interest and the volume crop (VoxelProjectCountingHost).
#include <atomic>
#include <memory>

#include "pointannotations/countingpointmanager/countingpointhost.h"

class BaseProject;
class ITransformation;
class ProjectSession;

// A session as its annotation services reach it: null once the session has ended.
using SessionLink = std::shared_ptr<const std::atomic<ProjectSession*>>;

// The guards of interactive annotation writes of every annotation manager of a project as the
// running session answers them: "demoMode", then whether a multiplayer session is active.
// They follow the project's session link, so a session that ended answers as none.
ProjectIO::WriteGuardAnswers SessionWriteGuardAnswers(const BaseProject& project);
ProjectIO::WriteGuardAnswers SessionWriteGuardAnswers(SessionLink link);
// The linked session; the empty session once it has ended.
ProjectSession& LinkedSession(const SessionLink& link);
// Project units per room unit of the project's placement; 1 without one.
float RoomToProjectScale(const ITransformation* transformation);

class ProjectCountingHost : public CountingPointHost {
public:
    explicit ProjectCountingHost(BaseProject& project);
    // The session's services alone, for a manager that no project owns: no proofreader, no
    // bounding box, the scale 1.
    explicit ProjectCountingHost(SessionLink session) : m_session(std::move(session)) {}

    ProjectIO::WriteGuardAnswers GetWriteGuardAnswers() override;
    void PublishCountingPoints(const std::vector<ProjectIO::ColorPointRecord>& points,
                               const std::map<int, int>& colorMap) override;
    void PublishCountingPointUniqueID(int id) override;
    bool ReadAppliedCountingPoints(SharedCountingPoints& shared) override;
    CountProofreader* GetProofreader() override;
    CountingBox GetBoundingBox() override;
    float GetRoomToProjectScale() override;
    void PushTextline(const std::string& line) override;
    // Without a volume: no region of interest, no crop and no mask to write.
    bool GetIsRoiDrawn() override { return false; }
    bool GetShowRoi() override { return false; }
    void SetShowRoi(bool show) override {}
    CountingBox GetRoi() override { return {glm::vec3(0.0f), glm::vec3(0.0f)}; }
    void CropVolume(const CountingBox& box) override {}
    void UncropVolume() override {}
    bool InjectPointsIntoMask(const std::vector<glm::vec3>& points, const CountingBox& box) override { return false; }

protected:
    BaseProject* m_project = nullptr;
    SessionLink m_session;
};
