#pragma once
// A TaskManager whose pump hands back at most one finished task and one posted function
// per call, so that a burst of results is spread over several frames.
#include "taskmanager/taskmanager.h"

class SteppedTaskManager : public TaskManager {
public:
    using TaskManager::TaskManager;
    void ProcessMainThreadTasks() override;
};
