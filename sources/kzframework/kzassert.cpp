/*
 * Formats diagnostics, passes them to a replaceable log sink and shows message boxes for
 * assertions, errors, notifications and questions. A failed assertion is logged, reported to the
 * observer, followed by the log dump and only then shown to the user, whose answer silences it,
 * breaks into the debugger or lets the program go on. Boxes with custom buttons take their labels
 * through one shared list.
 */
#include "kzframework/kzassert.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "kzframework/kzassertobserver.h"
#include "platform/dialogs.h"

// While this is null, printed text is dropped, not kept for a later sink.
std::atomic<LoggingFuncType> LoggingFunc{nullptr};
DumpLogFuncType DumpLog = nullptr;
std::vector<std::string> s_buttonLabels = {"Button1", "Button2", "Button3"};

namespace {

// Indexed by the log type, so the order must match the type values 0 to 3.
const char* const k_prefixes[] = {"I: ", "W: ", "E: ", "GL: "};
constexpr size_t k_messageBufferSize = 2048;

// Text beyond 2047 characters is cut off, and a null format gives an empty string. The argument
// list is used up, so a caller that needs it again must copy it first.
std::string FormatBounded(const char* format, va_list args) {
    char buffer[k_messageBufferSize];
    vsnprintf(buffer, sizeof(buffer), format ? format : "", args);
    return buffer;
}

// The build names sources relative to the source tree; a build folder inside the tree adds
// "../" in front, which says nothing to the reader.
const char* SourcePath(const char* file) {
    if (!file) return "";
    while (std::strncmp(file, "../", 3) == 0 || std::strncmp(file, "./", 2) == 0) file += file[1] == '/' ? 2 : 3;
    // A path such as "../../kz/a.cpp" arrives here as "kz/a.cpp"; only leading parts are removed.
    return file;
}

// Assertions fire on any thread, so two boxes may be under way at once: the shared list is
// changed under a lock, and each box shows its own copy of the labels.
std::mutex s_buttonLabelsLock;

int ShowBox(Platform::DialogKind kind, const std::string& text, const std::string& caption, unsigned type,
            const std::vector<std::string>& labels) {
    std::vector<std::string> shown;
    {
        std::lock_guard<std::mutex> lock(s_buttonLabelsLock);
        // A caller may pass the shared list itself to show the current labels; there is then
        // nothing to assign.
        if (&labels != &s_buttonLabels) s_buttonLabels = labels;
        shown = s_buttonLabels;
    }
    // The lock is already released, so another thread can open its box while this one waits for an
    // answer.
    return Platform::MessageBox(kind, text, caption, type, shown);
}

}  // namespace

void PrintFuncV(const char* format, va_list args) {
    // Loaded once, so that the test and the call use the same pointer even if another thread
    // changes the sink between them.
    const LoggingFuncType sink = LoggingFunc.load();
    if (sink) sink(format, args);
}

void PrintFunc(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintFuncV(format, args);
    va_end(args);
}

void PrintV(int type, const char* format, va_list args) {
    // Prefix, text and newline reach the sink as separate calls. A type outside 0 to 3 is printed
    // without a prefix.
    if (type >= 0 && type <= 3) PrintFunc("%s", k_prefixes[type]);
    PrintFuncV(format, args);
    PrintFunc("\n");
}

void Print(int type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintV(type, format, args);
    va_end(args);
}

int CustomButtonMessageBox(void*, const char* text, const char* caption, unsigned type,
                           const std::vector<std::string>& labels) {
    return ShowBox(Platform::DialogKind::Question, text, caption, type, labels);
}

int AssertMessageV(const char* file, int line, const char* condition, const char* format, va_list args) {
    file = SourcePath(file);
    std::string text = FormatBounded(format, args);
    text += "\n";
    text += condition ? condition : "";
    text += " - is false\n";
    char title[k_messageBufferSize];
    snprintf(title, sizeof(title), "QVASSERT failed at: %s(%d)", file, line);
    // Reports go to standard error so that they never mix with the texts a command prints.
    fprintf(stderr, "%s\n%s\n", title, text.c_str());
    fflush(stderr);
    static const std::vector<std::string> k_labels = {"Debug", "Ignore", "Continue"};
    const int answer = ShowBox(Platform::DialogKind::Assertion, text, title, 0x1033, k_labels);
    // AssertFailed relies on these codes: 1 silences the assertion, 2 just continues, and 0,
    // returned for every other answer, breaks into the debugger.
    if (answer == Platform::IDNO) return 1;
    if (answer == Platform::IDCANCEL) return 2;
    return 0;
}

int AssertMessage(const char* file, int line, const char* condition, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int answer = AssertMessageV(file, line, condition, format, args);
    va_end(args);
    return answer;
}

namespace {

void ShowMessage(Platform::DialogKind kind, const char* title, const char* format, va_list args) {
    std::string text = FormatBounded(format, args) + "\n";
    printf("%s\n%s\n", title, text.c_str());
    fflush(stdout);
    // Goes past ShowBox with no labels, so the shared list stays unchanged.
    Platform::MessageBox(kind, text, title, 0x1030, {});
}

}  // namespace

void ErrorMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ShowMessage(Platform::DialogKind::Error, "Error", format, args);
    va_end(args);
}

void NotificationMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ShowMessage(Platform::DialogKind::Notification, "Notification", format, args);
    va_end(args);
}

int Ask(const std::vector<std::string>& options, const char* format, ...) {
    QVASSERT(options.size() > 1 && options.size() < 4, "Should be 2 or 3");
    va_list args;
    va_start(args, format);
    std::string text = FormatBounded(format, args) + "\n";
    va_end(args);
    printf("%s\n%s\n", "Question", text.c_str());
    fflush(stdout);
    // The low four bits choose the button set: two options give 0x1024 (Yes and No), three give
    // 0x1023 (Yes, No and Cancel). The answers map back to option indexes 0, 1 and 2.
    unsigned type = 0x1020;
    if (options.size() == 2) type |= 4;
    else if (options.size() == 3) type |= 3;
    const int answer = ShowBox(Platform::DialogKind::Question, text, "Question", type, options);
    if (type & 0xF) {
        if (answer == Platform::IDYES) return 0;
        if (answer == Platform::IDNO) return 1;
        if (answer == Platform::IDCANCEL) return 2;
    }
    // Reached for an unexpected answer or when the number of options selected no button set.
    return -1;
}

namespace KZ {
namespace {

std::atomic<AssertionObserver> s_assertionObserver{nullptr};

}  // namespace

// Returns the previous observer, so a caller can put it back later.
AssertionObserver SetAssertionObserver(AssertionObserver observer) { return s_assertionObserver.exchange(observer); }

namespace Detail {

void AssertFailed(const char* file, int line, const char* condition, std::atomic<bool>& silenced,
                  const char* format, ...) {
    file = SourcePath(file);
    Print(LogWarning, "%s(%d): %s", file, line, condition);
    PrintFunc("File:%s\nline:%d\n", file, line);
    va_list args;
    va_start(args, format);
    va_list copy;
    // PrintV uses up args, so the box at the end needs this copy to format the same message again.
    va_copy(copy, args);
    if (const AssertionObserver observer = s_assertionObserver.load()) {
        va_list observed;
        va_copy(observed, args);
        observer(file, line, condition, FormatBounded(format, observed).c_str());
        va_end(observed);
    }
    PrintV(LogWarning, format, args);
    PrintFunc("File:%s\nline:%d\n", file, line);
    // Runs before the box, so the dump is done even if the program is stopped there.
    if (DumpLog) DumpLog();
    const int answer = AssertMessageV(file, line, condition, format, copy);
    va_end(copy);
    va_end(args);
    // Relaxed order is enough because the flag publishes no other data.
    if (answer == 1) silenced.store(true, std::memory_order_relaxed);
    else if (answer == 0) Platform::DebugBreak();
}

}  // namespace Detail
}  // namespace KZ
