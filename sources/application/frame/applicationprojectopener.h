#pragma once
// The screen saver's way of opening a library project: the application opens it on the
// frame thread's next round of posted work, never in the middle of the update that asked.
#include <memory>
#include <string>

#include "screensaver/projectopener.h"

class qvApplication;

class ApplicationProjectOpener : public ProjectOpener, public std::enable_shared_from_this<ApplicationProjectOpener> {
public:
    explicit ApplicationProjectOpener(qvApplication& application) : m_application(application) {}
    void OpenLibraryProject(const std::string& name, const std::string& path) override;

private:
    qvApplication& m_application;
};
