#pragma once
// What `view` says of an open transfer-function editor, for the window tests: its histogram,
// colour slider and buttons with their rectangles once laid out, and after each upload the
// function's stops, the colour table the histogram's program holds and the function's raster;
// the colour panel's picker field and cursor once it shows, and each colour the picker reads.
#include <cstdint>

#include <glm/vec3.hpp>

class MenuState;
class MenuDisplay;

namespace QvApp {

class TransferFunctionReporter {
public:
    // Once a frame with the menu on top (null: another menu is on top).
    void Report(MenuState* top, MenuDisplay* display);

private:
    const MenuState* m_state = nullptr;
    int m_frames = 0;
    int m_uploads = -1;
    int m_histogramPending = -1;
    // Frames since the colour panel showed (-1: hidden).
    int m_colorPanelFrames = -1;
    glm::vec3 m_picked{-1.0f};
};

}  // namespace QvApp
