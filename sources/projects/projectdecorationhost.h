#pragma once
// The decorations' services from a project: the write guards of the session, publishing the
// whole lists through the multiplayer client and reading them back from the world state.
#include "pointannotations/decoratortoolmanager/decorationhost.h"
#include "projects/projectcountinghost.h"

class BaseProject;

class ProjectDecorationHost : public DecorationHost {
public:
    explicit ProjectDecorationHost(BaseProject& project);
    // The same services for a manager that no project owns.
    explicit ProjectDecorationHost(SessionLink session) : m_session(std::move(session)) {}

    ProjectIO::WriteGuardAnswers GetWriteGuardAnswers() override;
    void PublishArrows(const std::vector<ProjectIO::ArrowRecord>& arrows) override;
    void PublishBoxes(const std::vector<ProjectIO::BoxRecord>& boxes) override;
    bool ReadAppliedDecorations(std::vector<ProjectIO::ArrowRecord>& arrows, bool& hasArrows,
                                std::vector<ProjectIO::BoxRecord>& boxes, bool& hasBoxes) override;

private:
    SessionLink m_session;
};
