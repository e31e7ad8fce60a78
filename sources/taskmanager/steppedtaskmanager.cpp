/*
 * Each item is popped under its list's lock and run after release.
 */
#include "taskmanager/steppedtaskmanager.h"

void SteppedTaskManager::ProcessMainThreadTasks() {
    if (std::unique_ptr<Task> task = TakeCompletion()) RunCompletion(*task);
    if (std::function<void()> function = TakePosted()) RunPosted(function);
}
