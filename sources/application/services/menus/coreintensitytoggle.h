#pragma once
// A render's channel switch as the running session answers it: the render's parameters go to
// the other users (not while a narration plays back) and the current project recomputes its
// histogram and colocalisation.
#include "volume/renderschemes/intensitytogglelistener.h"

class OpenProjects;
class ProjectSession;

class CoreIntensityToggle : public IntensityToggleListener {
public:
    // The session is Core's, made before the toggle and destroyed after it.
    CoreIntensityToggle(const OpenProjects& projects, ProjectSession& session)
        : m_projects(projects), m_session(session) {}
    void OnIntensityToggled(const std::string& json) override;

private:
    // The current project comes and goes.
    const OpenProjects& m_projects;
    ProjectSession& m_session;
};
