#include "projects/projectsession.h"

#include <atomic>

namespace {
ProjectSession s_emptySession;
std::atomic<ProjectSession*> s_session{nullptr};
}  // namespace

void ProjectSession::Install(ProjectSession* session) { s_session.store(session); }

ProjectSession& ProjectSession::Current() {
    ProjectSession* session = s_session.load();
    return session ? *session : s_emptySession;
}
