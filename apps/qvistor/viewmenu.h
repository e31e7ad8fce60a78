#pragma once
#include <cstdint>
#include <string>

#include "apps/qvistor/viewmirror.h"
#include "apps/qvistor/viewroom.h"
#include "apps/qvistor/viewsharing.h"
#include "apps/qvistor/viewtransferfunction.h"

class ExecutionDriver;

namespace QvApp {

// Opens the application's project list ("list") or help menu ("help") as the host would,
// and prints the menu then on top: "Menu: <id> open|closed, <n> state(s)".
void OpenMenuForView(ExecutionDriver& driver, const std::string& menu);

// Says on the output what the menus and the open projects show as it changes, for the
// scripts that drive the window: the menu on top, the project list's cards and controls with
// their rectangles in window pixels (x0 y0 x1 y1, top left first), the thumbnails shown, the
// open and attached project and the open project's frame; for the volume menu its generated
// sliders, its playback controls and thumbnails with their rectangles, and its frame label;
// for the help menu its tutorial buttons; for the configuration menu its tab, controls, value
// labels and device rows; for the mesh review list its progress, rows in order, the record under
// review and the rows' buttons with their rectangles; for the colour switch its channels'
// colours; the presentation that plays; and in a room, the shared render (viewroom.h).
class MenuReporter {
public:
    // Once a frame, after the frame's update.
    void Report(ExecutionDriver& driver);

private:
    std::string m_menu;
    uint64_t m_listBuild = 0;
    bool m_listPending = false;
    uint64_t m_thumbnails = 0;
    float m_scroll = 0.0f;
    std::string m_letter;
    std::string m_projects;
    // The volume menu's last build said, and whether its rectangles wait for the layout.
    int m_volumeBuild = -1;
    bool m_volumePending = false;
    std::string m_volumeState;
    // Frames until the help menu's buttons are said (they are laid out in a later draw).
    int m_helpPending = 2;
    std::string m_presentation;
    // The configuration menu's last build said, and whether its rectangles wait for the layout.
    int m_configBuild = -1;
    bool m_configPending = false;
    // The same for the mesh review list: its rows' buttons ("Control Row:NAME ...").
    int m_reviewBuild = -1;
    bool m_reviewPending = false;
    std::string m_reviewState;
    // The colour switch's channel colours last said.
    std::string m_colourState;
    int m_colourPending = 0;
    TransferFunctionReporter m_transferFunction;
    RoomReporter m_room;
    MirrorReporter m_mirror;
    RoomUsersReporter m_users;
    std::string m_volumeRender;
    std::string m_volumePalette;
};

}  // namespace QvApp
