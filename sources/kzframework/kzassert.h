#pragma once
// The engine's log functions and assertion reports.
#include <atomic>
#include <cstdarg>
#include <string>
#include <vector>

// Log line kinds accepted by Print; other values get no prefix.
enum LogType { LogInfo = 0, LogWarning = 1, LogError = 2, LogGraphics = 3 };

using LoggingFuncType = void (*)(const char* format, va_list args);
using DumpLogFuncType = void (*)();

// The log sink. Null drops all text. Any thread may log while a host or Core replaces it, so
// it is atomic. Core installs the in-memory log buffer's sink unless a host set one first.
extern std::atomic<LoggingFuncType> LoggingFunc;
// Called by a failing assertion before its dialog; null is skipped.
extern DumpLogFuncType DumpLog;
// Labels used by the next custom-labelled box.
extern std::vector<std::string> s_buttonLabels;

// One line: the prefix of the type, the text, a line break (three sink calls).
void Print(int type, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PrintV(int type, const char* format, va_list args);
// Text without prefix or line break.
void PrintFunc(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintFuncV(const char* format, va_list args);

// The assertion dialog: 0 "Debug", 1 "Ignore", 2 "Continue".
int AssertMessage(const char* file, int line, const char* condition, const char* format, ...);
int AssertMessageV(const char* file, int line, const char* condition, const char* format, va_list args);
void ErrorMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NotificationMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Two or three options; returns the chosen index or -1.
int Ask(const std::vector<std::string>& options, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A message box whose buttons carry the given labels; returns the box's result identifier.
int CustomButtonMessageBox(void* owner, const char* text, const char* caption, unsigned type,
                           const std::vector<std::string>& labels);

namespace KZ {
namespace Detail {
// The report of a failed assertion site; sets `silenced` when the user answers "Ignore".
void AssertFailed(const char* file, int line, const char* condition, std::atomic<bool>& silenced,
                  const char* format, ...);
}  // namespace Detail
}  // namespace KZ

// Evaluates the condition every time; a failing site logs, calls DumpLog and asks the
// user (Debug / Ignore / Continue). "Ignore" silences this one site for the rest of the run.
#define QVASSERT(condition, ...)                                                               \
    do {                                                                                       \
        static std::atomic<bool> s_qvAssertSilenced{false};                                    \
        if (!(condition) && !s_qvAssertSilenced.load(std::memory_order_relaxed))               \
            ::KZ::Detail::AssertFailed(__FILE__, __LINE__, #condition, s_qvAssertSilenced, __VA_ARGS__); \
    } while (0)

// Logs a refused operation the way the engine reports them: a warning, then the source location.
#define QVWARN(...)                                                   \
    do {                                                              \
        Print(LogWarning, __VA_ARGS__);                               \
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);          \
    } while (0)
