#pragma once
// Asks the update service once per construction for the latest build and, when it is newer
// than the running one, for the installer's file name. Answers arrive on an HTTP worker;
// the frame thread polls the state.
#include <memory>
#include <string>

class VersionChecker {
public:
    // States of IsUpdateAvailable.
    enum : int { NoAnswer = 0, NoVersion = 1, UpToDate = 2, UpdateAvailable = 3 };

    // "local" stands for a build that is never older than the service's.
    explicit VersionChecker(const std::string& build);
    ~VersionChecker();
    VersionChecker(const VersionChecker&) = delete;
    VersionChecker& operator=(const VersionChecker&) = delete;

    // Queues the latest-version request (at the address of the update-service setting).
    void CheckForUpdate();
    int IsUpdateAvailable() const;
    std::string GetUpdateInstallerName() const;
    int GetBuildNumber() const { return m_buildNumber; }
    bool IsLocalBuild() const { return m_localBuild; }
    // The update prompt: 6 (Yes) or 7 (No); 1 without asking once the user chose not to be
    // asked again.
    int AskShouldUpdate();

    struct Shared;

private:
    int m_buildNumber = 0;
    bool m_localBuild = false;
    // Outlives this object while answers are on their way.
    std::shared_ptr<Shared> m_shared;
};
