#pragma once
// The crash handler. While a CrashDump exists, a fatal signal (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) or std::terminate writes two files side by side into the dump folder,
// "<folder>/<yyyy>-<mm>-<dd>-(<hh>-<mm>)-<build>-<revision>" with ".dmp" (a crash record of
// our own: signal, fault address, registers, call stack, memory map) and ".txt" (the
// in-memory log, scrambled), tells the user and runs the post-mortem action.
//
// The crash path allocates nothing and takes no lock: it formats into fixed buffers and
// writes with open/write/rename, so it can neither deadlock on a lock the faulting thread
// held nor leave a half-written file under the final name. A post-mortem action that hangs
// or returns does not keep the process alive: an alarm ends it, and a returning action is
// followed by the signal's default course.
#include <functional>
#include <memory>
#include <string>

class CrashDump {
public:
    // Installs a handler set. Copies share it; it stays in force until the last copy goes.
    CrashDump();
    ~CrashDump();
    CrashDump(const CrashDump&) = default;
    CrashDump(CrashDump&&) noexcept = default;
    CrashDump& operator=(const CrashDump&) = default;
    CrashDump& operator=(CrashDump&&) noexcept = default;

    // Process-wide texts; set during start-up, before any fault is expected.
    static void SetPathForSavingCrashDumps(const std::string& folder);
    static void SetBuildNumber(const std::string& build, const std::string& revision);
    // Replaces any earlier action.
    static void AddPostMortem(std::function<void()> action);

    // Writes the scrambled log file beside the dumps now; false when it could not.
    static bool DumpLog();

    // The base name for the local time now (also kept for the crash message).
    static std::string BuildBaseName();
    // The base name for a given time (the file-name pattern, for callers and tests).
    static std::string FormatBaseName(const std::string& folder, int year, int month, int day, int hour, int minute,
                                      const std::string& build, const std::string& revision);

    // Installed by the in-memory log: `writer` writes its whole text, scrambled, to the
    // descriptor. It runs on the crash path, so it must allocate nothing and take no blocking
    // lock; `prepare` (may be null) runs beforehand outside that path, when a handler set is
    // installed and before DumpLog, to get ready whatever the writer needs.
    using LogWriter = bool (*)(int descriptor);
    using LogWriterPrepare = void (*)();
    static void SetLogWriter(LogWriter writer, LogWriterPrepare prepare);

    // Seconds the crash path, post-mortem action included, may take before the process is
    // ended anyway (10 unless set; at least 1).
    static constexpr unsigned k_postMortemSeconds = 10;
    static void SetPostMortemTimeout(unsigned seconds);

private:
    struct Installation;
    std::shared_ptr<Installation> m_installation;
};
