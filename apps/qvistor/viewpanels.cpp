/*
 * Follows the room's panels frame by frame and prints a line when one of them changes, then gives
 * a closing report with an optional picture of the teleprompter. The frame method compares each
 * panel with the state kept from the frame before. Positions that settle later are scheduled by
 * frame number and printed when that frame comes. The pictures are read back from textures, so the
 * calls need the GL context to be current.
 */
#include "apps/qvistor/viewpanels.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "application/core/core.h"
#include "volume/octreedriver/volumesnapshot.h"
#include "interactiveobject/interactiveobject.h"
#include "rendering/kzfbo/kzfbo.h"
#include "kzframework/kzvrworldtransform.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "panels/flipmenu.h"
#include "panels/flipmenuitem.h"
#include "panels/tablet.h"
#include "panels/teleprompter.h"
#include "podium/podium.h"
#include "podium/podiumbutton.h"
#include "roommanager/roommanager.h"

namespace QvApp {

namespace {

void PrintPoint(const char* what, const std::string& name, const glm::vec3& p) {
    printf("%s %s: %.6f %.6f %.6f\n", what, name.c_str(), p.x, p.y, p.z);
}

// The target's pixels as the texture holds them, rows from the top.
bool ReadTarget(const Teleprompter& teleprompter, VolumeSnapshot& picture) {
    // With no texture the picture is left untouched and the caller gets false.
    const KZ::TexturePtr& texture = teleprompter.GetTexture();
    if (!texture) return false;
    const int width = teleprompter.GetTargetWidth();
    const int height = teleprompter.GetTargetHeight();
    // Four bytes a pixel. The sizes are widened before they are multiplied, so the product is not
    // formed in int.
    std::vector<uint8_t> rows(size_t(width) * size_t(height) * 4);
    // The binding is remembered and put back after the read, so drawing code that relies on it is
    // not disturbed.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture->GetName());
    // Rows must arrive without padding to fit the buffer. At an alignment of 8, a row of 3 pixels
    // would take 16 bytes instead of 12 and the read would run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(rows.size());
    const size_t stride = size_t(width) * 4;
    // GL hands over the bottom row first, so the rows are copied in reverse: with a height of 3,
    // row 0 of the picture comes from row 2 of the read.
    for (int y = 0; y < height; ++y)
        std::copy_n(rows.data() + size_t(height - 1 - y) * stride, stride, picture.rgba.data() + size_t(y) * stride);
    return true;
}

// The pixels of the room's screen that are not black, read from its texture; -1 when
// the screen shows no picture.
int PaintedRoomScreenPixels(RoomManager& room) {
    KZ::RenderTarget* target = room.GetDisplayTarget();
    // -1 means there is no picture to read, as against 0 for a picture that is entirely black.
    if (!target || room.GetDisplayState() != 1) return -1;
    int width = 0, height = 0;
    target->GetSize(width, height);
    if (width <= 0 || height <= 0) return -1;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    target->BindColorTexture(0);
    // Reads whatever 2D texture is bound on the active unit, so the bind above must come directly
    // before it.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    // The screen's image keeps no alpha: the board's empty pixels show black.
    int painted = 0;
    // The three colours are joined and alpha is skipped: 0, 0, 3 counts as painted, while 0, 0, 0
    // with alpha 255 does not.
    for (size_t i = 0; i < pixels.size(); i += 4) painted += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0;
    return painted;
}

}  // namespace

// Prints nothing when there is no teleprompter. The closing report passes -1 as its frame number.
void PanelReporter::PrintTeleprompter(const char* what, int frame) {
    const Teleprompter* t = m_core.GetTeleprompter();
    if (!t) return;
    const TeleprompterScroll& scroll = t->GetScroll();
    const glm::vec3 p = t->GetPosition();
    printf("%s: frame %d, %s, script \"%s\", offset %.6f, end %.6f, length %.3f, auto %s, speed %.6f, target %d x %d, "
           "position %.6f %.6f %.6f\n",
           what, frame, t->IsShown() ? "shown" : "hidden", t->GetScriptName().c_str(), scroll.offset, scroll.end,
           t->GetLayout().internalLength, scroll.autoScroll ? "on" : "off", t->GetScrollSpeed(), t->GetTargetWidth(),
           t->GetTargetHeight(), p.x, p.y, p.z);
}

// Expects frame numbers that start at 1 and rise by one: the opening report waits for exactly 1,
// and the scheduled prints wait for an exact match, so a skipped number loses them.
void PanelReporter::Frame(int frame) {
    if (frame == 1) PrintTeleprompter("Teleprompter at the start", frame);
    // Takes over the first script's name, so that the comparison further down does not report it
    // as a change.
    if (frame == 1 && m_core.GetTeleprompter()) m_script = m_core.GetTeleprompter()->GetScriptName();
    // The flip menu's buttons, each time it opens.
    if (const FlipMenu* flip = m_core.GetFlipMenu(); flip && flip->IsOpen() != m_flipOpen) {
        m_flipOpen = flip->IsOpen();
        printf("Flip menu: %s, openness %.3f\n", m_flipOpen ? "open" : "closed", flip->GetOpenness());
        // On closing, the lookup gives null for each name, so the state line stands alone. An item
        // the menu does not have is passed over.
        for (const char* name : {"GrabMove", "Podium", "CutSurfaces", "Mute"})
            if (const FlipMenuItem* item = m_flipOpen ? flip->GetItem(name) : nullptr)
                PrintPoint("Flip menu item", name, item->GetButton()->m_position);
    }
    // The podium's pressable buttons and the teleprompter's handle, a few frames after it shows
    // (its buttons are placed by the updates after the one that shows it).
    if (const Podium* podium = m_core.GetPodium()) {
        if (podium->GetIsShown() != m_podiumShown) {
            m_podiumShown = podium->GetIsShown();
            printf("Podium: %s\n", m_podiumShown ? "shown" : "hidden");
            // Shown at frame 10, the buttons are printed at frame 15. Hiding sets -1, which
            // cancels a print still waiting.
            m_podiumPlacedFrame = m_podiumShown ? frame + 5 : -1;
        }
        if (frame == m_podiumPlacedFrame) {
            // The map sorts the buttons by name, so the output order does not depend on the
            // podium's own container.
            std::map<std::string, glm::vec3> pressable;
            // A button whose sphere is disabled cannot be pressed and is left out.
            for (const auto& [key, button] : podium->GetButtons())
                if (button->GetSphere()->m_enabled) pressable[key] = button->GetSphere()->m_position;
            for (const auto& [key, at] : pressable) PrintPoint("Podium button", key, at);
        }
        // The handle that moves the teleprompter stands beside the podium while the panel shows.
        if (frame == m_handlePlacedFrame && podium->GetTeleprompterHandle()->m_enabled)
            PrintPoint("Podium handle", "teleprompter", podium->GetTeleprompterHandle()->m_position);
    }
    if (const Teleprompter* t = m_core.GetTeleprompter()) {
        if (t->IsShown() != m_teleprompterShown || t->GetScroll().autoScroll != m_autoScroll || t->GetScriptName() != m_script)
            PrintTeleprompter("Teleprompter", frame);
        // The panel brings its own buttons and handle onto the podium: said again.
        if (t->IsShown() && !m_teleprompterShown) m_handlePlacedFrame = m_podiumPlacedFrame = frame + 5;
        // The old values are replaced after both tests above, because the second one needs to see
        // that the panel was hidden until now.
        m_teleprompterShown = t->IsShown();
        m_autoScroll = t->GetScroll().autoScroll;
        m_script = t->GetScriptName();
    }
    PrintRoomScreen();
    PrintNarrationPlayer();
    // Output to a pipe is usually held back in a buffer; the flush lets a script that reads along
    // see the frame's lines at once.
    fflush(stdout);
}

// Prints when the state, the name or the current half second changes, so steady playback gives
// about two lines a second.
void PanelReporter::PrintNarrationPlayer() {
    const NarrationPlayer* player = m_core.GetNarrationPlayer();
    if (!player) return;
    const int state = player->GetState();
    const double elapsed = player->GetElapsedSeconds();
    // Cuts the time into half seconds: 3.7 and 3.9 both give 7, and 4.0 gives 8. The bounds also
    // keep out NaN and huge values, whose conversion to an integer is undefined. Outside playback
    // the count is -1, so a time that moves then prints nothing.
    const long long halves = state == NarrationPlayer::Playing && elapsed >= 0.0 && elapsed < 1e9
                                 ? static_cast<long long>(elapsed * 2.0)
                                 : -1;
    const std::string& name = player->GetPlayingNarrationName();
    if (state == m_narrationState && halves == m_narrationHalfSeconds && name == m_narrationName) return;
    m_narrationState = state;
    m_narrationHalfSeconds = halves;
    m_narrationName = name;
    printf("Narration player: state %d, '%s', %.2f s\n", state, name.c_str(), elapsed);
}

// The board shows on the room's screen each time it is read back.
void PanelReporter::PrintRoomScreen() {
    const Tablet* tablet = m_core.GetTablet();
    RoomManager* room = m_core.GetRoom();
    // The readback counter guards the costly texture read, which makes the CPU wait for the GPU.
    if (!tablet || !room || tablet->GetBoardReadbacks() == m_boardReadbacks) return;
    // Stored before the screen is read, so a readback that finds no picture is not tried again in
    // the next frame.
    m_boardReadbacks = tablet->GetBoardReadbacks();
    const int painted = PaintedRoomScreenPixels(*room);
    if (painted >= 0) printf("Room screen changed: %d painted pixels\n", painted);
}

// Sets the button's own state beside the client's, so a script can see whether the two agree.
// Without a client the microphone reads "live".
void PanelReporter::PrintMute() {
    const FlipMenu* flip = m_core.GetFlipMenu();
    const FlipMenuItem* mute = flip ? flip->GetItem("Mute") : nullptr;
    if (!mute) return;
    const glm::vec3 colour = mute->GetColor();
    const MultiplayerClient* client = m_core.GetMultiplayerClient();
    printf("Flip menu Mute: %s, colour %.3f %.3f %.3f, microphone %s\n", mute->GetState() ? "on" : "off", colour.r,
           colour.g, colour.b, client && client->GetIsMuted() ? "muted" : "live");
}

// Having no teleprompter, a hidden one, no path or no texture all count as success without a file;
// a picture that cannot be written is the one failure.
KZ::Status PanelReporter::End(const std::string& screenshot) {
    const Teleprompter* t = m_core.GetTeleprompter();
    if (!t) return KZ::Status::Ok();
    PrintTeleprompter("Teleprompter at the end", -1);
    if (t->IsShown()) {
        const KZ::VRWorldTransform* world = m_core.GetVRWorldTransform();
        // Without a world transform the panel's corners are worked out around the origin.
        const glm::vec3 centre = world ? world->GetTransformedCenter() : glm::vec3(0.0f);
        const TeleprompterCorners corners =
            TeleprompterPanelCorners(centre, t->GetPosition(), t->IsSingleScript() ? t->GetLayout().textHeight : 0.0f);
        printf("Teleprompter quad: %.6f %.6f %.6f  %.6f %.6f %.6f  %.6f %.6f %.6f\n", corners[0].x, corners[0].y,
               corners[0].z, corners[1].x, corners[1].y, corners[1].z, corners[2].x, corners[2].y, corners[2].z);
    }
    VolumeSnapshot picture;
    // The order of the tests matters: the texture is read last, and just when a path was given and
    // the panel is shown.
    if (screenshot.empty() || !t->IsShown() || !ReadTarget(*t, picture)) return KZ::Status::Ok();
    std::string error;
    // Added to the whole path, extension included: "shot.png" gives "shot.png.teleprompter.png".
    const std::string path = screenshot + ".teleprompter.png";
    if (!WriteSnapshotPNG(picture, path, error)) return KZ::Status::IOError(error);
    printf("Wrote %s (%d x %d)\n", path.c_str(), picture.width, picture.height);
    fflush(stdout);
    return KZ::Status::Ok();
}

}  // namespace QvApp
