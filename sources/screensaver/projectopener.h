#pragma once
// How the screen saver has a library project opened: the application installs one, so that
// the screen saver needs nothing of the application itself.
#include <string>

class ProjectOpener {
public:
    virtual ~ProjectOpener() = default;
    // Arranges for the library entry of that name and path to become the open project; the
    // opening may complete in a later frame.
    virtual void OpenLibraryProject(const std::string& name, const std::string& path) = 0;
};
