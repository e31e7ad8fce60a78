/*
 * Defers opening a project by posting a task that holds the opener weakly, so a waiting task does
 * not keep it alive.
 */
#include "application/frame/applicationprojectopener.h"

#include "kzframework/kzassert.h"
#include "application/frame/qvapplication.h"
#include "taskmanager/taskmanager.h"

void ApplicationProjectOpener::OpenLibraryProject(const std::string& name, const std::string& path) {
    std::weak_ptr<ApplicationProjectOpener> self = weak_from_this();
    // Name and path are captured by copy, because the caller's strings may be gone when the task
    // runs.
    TaskManager::GetInstance().PostToMainThread([self, name, path] {
        // The opener goes with the session; a session being torn down opens nothing.
        const std::shared_ptr<ApplicationProjectOpener> opener = self.lock();
        if (!opener || !opener->m_application.IsInitialised()) return;
        if (!opener->m_application.OpenProjectByPath(path))
            Print(LogWarning, "The screen saver could not open \"%s\"", name.c_str());
    });
}
