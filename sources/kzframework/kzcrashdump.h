#pragma once
// The crash handler: while one exists, a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT) writes a small text dump (signal, build, revision, call stack) into the dump
// folder and runs the post-mortem actions; then the signal takes its previous course.
// One handler is active at a time: a second instance installs nothing.
#include <functional>
#include <string>
#include <vector>

class CrashDump {
public:
    CrashDump();
    // Puts the previous signal handlers back.
    ~CrashDump();
    CrashDump(const CrashDump&) = delete;
    CrashDump& operator=(const CrashDump&) = delete;

    // Creates the folder when it is missing.
    void SetPathForSavingCrashDumps(const std::string& folder);
    void SetBuildNumber(const std::string& build, const std::string& revision);
    void AddPostMortem(std::function<void()> action);

    bool IsInstalled() const { return m_installed; }
    // The dump of a fatal signal, without the post-mortem actions; the file's path, empty
    // when it could not be written.
    std::string WriteDump(int signal) const;
    // What the signal handler does before passing the signal on.
    void HandleFatalSignal(int signal);

private:
    std::string m_folder;
    std::string m_build;
    std::string m_revision;
    std::vector<std::function<void()>> m_postMortems;
    bool m_installed = false;
};
