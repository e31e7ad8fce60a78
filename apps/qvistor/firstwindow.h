#pragma once
// The window a project is first shown with: the automatic window of the volume statistics
// (the histogram of the drawn blocks), its upper end at the brightest data, its lower end
// kept at zero so that intensities stay proportional (twice the value, twice as bright).
// A project that keeps shader settings of its own is shown with those; one whose source stated
// a window (DICOM Window Center and Width) with that one; a signed one (stored with a value
// offset) keeps the automatic window's lower end, where its samples lie.
class VoxelProject;

namespace QvApp {

class FirstWindow {
public:
    // Asks the project's next draws for the automatic window (none for a project with
    // stored shader settings).
    explicit FirstWindow(VoxelProject* project);
    // Called after each frame: true while the window is still to come; once the draws have
    // served it, sets its lower end to zero (once).
    bool Pending();

private:
    VoxelProject* m_project = nullptr;
    bool m_pending = false;
};

}  // namespace QvApp
