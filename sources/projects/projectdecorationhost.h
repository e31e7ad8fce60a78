#pragma once
// The decorations' services from a project: the write guards of the session, publishing the
// whole lists through the multiplayer client and reading them back from the world state.
#include "foundation/decoratortoolmanager/decorationhost.h"

class BaseProject;

class ProjectDecorationHost : public DecorationHost {
public:
    explicit ProjectDecorationHost(BaseProject& project) : m_project(project) {}

    ProjectIO::WriteGuardAnswers GetWriteGuardAnswers() override;
    void PublishArrows(const std::vector<ProjectIO::ArrowRecord>& arrows) override;
    void PublishBoxes(const std::vector<ProjectIO::BoxRecord>& boxes) override;
    bool ReadAppliedDecorations(std::vector<ProjectIO::ArrowRecord>& arrows, bool& hasArrows,
                                std::vector<ProjectIO::BoxRecord>& boxes, bool& hasBoxes) override;

private:
    BaseProject& m_project;
};
