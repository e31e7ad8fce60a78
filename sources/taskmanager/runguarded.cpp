/*
 * Logs what RunGuarded caught at error level and returns normally, leaving out the quoted name
 * when there is none, so no empty quotes appear.
 */
#include "taskmanager/runguarded.h"

#include "kzframework/kzassert.h"

namespace TaskDetail {

void ReportEscapedException(const std::string& owner, const char* kind, const std::string& name,
                            const char* message) {
    if (name.empty())
        Print(LogError, "%s: %s threw an exception (%s); going on", owner.c_str(), kind, message);
    else
        Print(LogError, "%s: %s \"%s\" threw an exception (%s); going on", owner.c_str(), kind, name.c_str(),
              message);
}

}  // namespace TaskDetail
