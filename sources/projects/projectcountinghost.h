#pragma once
// The counting points' services from a project: the write guards and the shared lists of the
// session, the project's proofreader and bounding box, and the room's text display. A project
// with a volume adds its region of interest and the volume crop (VoxelProjectCountingHost).
#include "foundation/countingpointmanager/countingpointhost.h"

class BaseProject;
class ITransformation;
class ProjectSession;

// The guards of interactive annotation writes of every annotation manager of a project as the
// running session answers them: "demoMode", then whether a multiplayer session is active.
// They follow the project's session link, so a session that ended answers as none.
ProjectIO::WriteGuardAnswers SessionWriteGuardAnswers(const BaseProject& project);
// Project units per room unit of the project's placement; 1 without one.
float RoomToProjectScale(const ITransformation* transformation);

class ProjectCountingHost : public CountingPointHost {
public:
    explicit ProjectCountingHost(BaseProject& project) : m_project(project) {}

    ProjectIO::WriteGuardAnswers GetWriteGuardAnswers() override;
    void PublishCountingPoints(const std::vector<ProjectIO::ColorPointRecord>& points,
                               const std::map<int, int>& colorMap) override;
    void PublishCountingPointUniqueID(int id) override;
    bool ReadAppliedCountingPoints(SharedCountingPoints& shared) override;
    CountProofreader* GetProofreader() override;
    CountingBox GetBoundingBox() override;
    float GetRoomToProjectScale() override;
    void PushTextline(const std::string& line) override;

protected:
    BaseProject& m_project;
};
