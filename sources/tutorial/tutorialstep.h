#pragma once
// One step of the tutorial, as "Tutorial.xml" gives it.
#include <cstdint>
#include <map>
#include <string>

struct TutorialStep {
    std::string name;
    // Empty: the step shows no panel.
    std::string text;
    // The event that completes the step; empty for none.
    std::string endEvent;
    // Milliseconds; 0 means no time limit.
    int32_t duration = 0;
    // Named flags that tell the tools how to behave while the step is current.
    std::map<std::string, bool> flags;
};
