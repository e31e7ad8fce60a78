/*
 * Shows a question box unless its value name is in a mutex-guarded set of suppressed names, in
 * which case the caller's default result is returned at once; the set lasts only as long as the
 * process.
 */
#include <mutex>
#include <set>

#include "platform/dialogs.h"

namespace Platform {
namespace {

std::mutex s_suppressedMutex;
std::set<std::string> s_suppressed;

}  // namespace

int MessageBoxCheck(const std::string& text, const std::string& caption, unsigned type, int defaultResult,
                    const std::string& valueName) {
    {
        // The lock ends with this block, before the box opens, so a waiting box does not block
        // other threads here.
        std::lock_guard<std::mutex> lock(s_suppressedMutex);
        if (s_suppressed.count(valueName)) return defaultResult;
    }
    return MessageBox(DialogKind::Question, text, caption, type, {});
}

void SetMessageBoxSuppressed(const std::string& valueName, bool suppressed) {
    std::lock_guard<std::mutex> lock(s_suppressedMutex);
    if (suppressed)
        s_suppressed.insert(valueName);
    else
        s_suppressed.erase(valueName);
}

}  // namespace Platform
