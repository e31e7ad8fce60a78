#include "apps/qvistor/viewpanels.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core.h"
#include "interactiveobject/interactiveobject.h"
#include "kzframework/kzfbo/kzfbo.h"
#include "multiplayer/multiplayerclient.h"
#include "panels/flipmenu.h"
#include "panels/flipmenuitem.h"
#include "panels/tablet.h"
#include "roommanager/roommanager.h"

namespace QvApp {

namespace {

constexpr const char* k_flipItems[] = {"GrabMove", "Podium", "CutSurfaces", "Mute"};

// The pixels of the room's screen that are not black, read from its texture; -1 when
// the screen shows no picture.
int PaintedRoomScreenPixels(RoomManager& room) {
    KZ::RenderTarget* target = room.GetDisplayTarget();
    if (!target || room.GetDisplayState() != 1) return -1;
    int width = 0, height = 0;
    target->GetSize(width, height);
    if (width <= 0 || height <= 0) return -1;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    target->BindColorTexture(0);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    // The screen's image keeps no alpha: the board's empty pixels show black.
    int painted = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) painted += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0;
    return painted;
}

}  // namespace

void PanelReporter::Report(Core& core) {
    if (const FlipMenu* flip = core.GetFlipMenu(); flip && flip->IsOpen() != m_flipOpen) {
        m_flipOpen = flip->IsOpen();
        printf("Flip menu: %s, openness %.3f\n", m_flipOpen ? "open" : "closed", flip->GetOpenness());
        for (const char* name : k_flipItems)
            if (const FlipMenuItem* item = m_flipOpen ? flip->GetItem(name) : nullptr) {
                const glm::vec3 at = item->GetButton()->m_position;
                printf("Flip menu item %s: %.6f %.6f %.6f\n", name, at.x, at.y, at.z);
            }
    }
    // The board shows on the room's screen each time it is read back.
    const Tablet* tablet = core.GetTablet();
    RoomManager* room = core.GetRoom();
    if (tablet && room && tablet->GetBoardReadbacks() != m_boardReadbacks) {
        m_boardReadbacks = tablet->GetBoardReadbacks();
        const int painted = PaintedRoomScreenPixels(*room);
        if (painted >= 0) printf("Room screen changed: %d painted pixels\n", painted);
    }
}

void PanelReporter::PrintAtTheEnd(Core& core) {
    const FlipMenu* flip = core.GetFlipMenu();
    const FlipMenuItem* mute = flip ? flip->GetItem("Mute") : nullptr;
    if (!mute) return;
    const glm::vec3 colour = mute->GetColor();
    const MultiplayerClient* client = core.GetMultiplayerClient();
    printf("Flip menu Mute: %s, colour %.3f %.3f %.3f, microphone %s\n", mute->GetState() ? "on" : "off", colour.r,
           colour.g, colour.b, client && client->GetIsMuted() ? "muted" : "live");
}

}  // namespace QvApp
