/*
 * Holds one process-wide dialog handler behind a mutex and turns message-box calls into requests
 * for it. MessageBox builds a DialogRequest from the type bits, ShowDialog hands it to the
 * installed handler or, without one, to DefaultDialogAnswer, and the button index that comes back
 * is mapped to a result identifier. The debugger helpers share no state with the dialogs.
 */
#include "platform/dialogs.h"

#include <csignal>
#include <fstream>
#include <mutex>
#include <string>

namespace Platform {
namespace {

std::mutex s_handlerMutex;
DialogHandler s_handler;

}  // namespace

DialogHandler SetDialogHandler(DialogHandler handler) {
    std::lock_guard<std::mutex> lock(s_handlerMutex);
    DialogHandler previous = std::move(s_handler);
    s_handler = std::move(handler);
    return previous;
}

int DefaultDialogAnswer(const DialogRequest& request) {
    if (request.buttons.empty()) return -1;
    if (request.kind == DialogKind::Assertion) return static_cast<int>(request.buttons.size()) - 1;
    return 0;
}

int ShowDialog(const DialogRequest& request) {
    // Only the copy is made under the lock. The handler runs after its release, so it may itself
    // show a dialog or install another handler without deadlocking on this non-recursive mutex.
    DialogHandler handler;
    {
        std::lock_guard<std::mutex> lock(s_handlerMutex);
        handler = s_handler;
    }
    return handler ? handler(request) : DefaultDialogAnswer(request);
}

int MessageBox(DialogKind kind, const std::string& text, const std::string& caption, unsigned type,
               const std::vector<std::string>& labels) {
    static const int k_yesNoCancel[] = {IDYES, IDNO, IDCANCEL};
    static const int k_yesNo[] = {IDYES, IDNO};
    const int* ids = nullptr;
    size_t count = 0;
    const char* defaults[3] = {"OK", nullptr, nullptr};
    switch (type & 0xF) {
        case 3:
            ids = k_yesNoCancel;
            count = 3;
            defaults[0] = "Yes"; defaults[1] = "No"; defaults[2] = "Cancel";
            break;
        case 4:
            ids = k_yesNo;
            count = 2;
            defaults[0] = "Yes"; defaults[1] = "No";
            break;
        default:
            count = 1;
            break;
    }
    DialogRequest request;
    request.kind = kind;
    request.title = caption;
    request.text = text;
    request.type = type;
    for (size_t i = 0; i < count; ++i)
        request.buttons.push_back(i < labels.size() ? labels[i] : std::string(defaults[i]));

    const int answer = ShowDialog(request);
    if (count == 1) return IDOK;  // Escape and close also answer OK on a single-button box
    // With type 4, answer 1 gives IDNO; -1 or an index past the buttons falls through to the line
    // below.
    if (answer >= 0 && static_cast<size_t>(answer) < count) return ids[answer];
    return count == 3 ? IDCANCEL : IDNO;  // Escape / close box
}

bool DebuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The prefix is ten characters long, so the number is read from just behind it; stol skips
        // the tab there, and 0 means no tracer.
        if (line.rfind("TracerPid:", 0) == 0) return std::stol(line.substr(10)) != 0;
    }
    return false;
}

void DebugBreak() {
    // An unhandled SIGTRAP ends the process, hence the test first.
    if (DebuggerAttached()) std::raise(SIGTRAP);
}

}  // namespace Platform
