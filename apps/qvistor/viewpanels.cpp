#include "apps/qvistor/viewpanels.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "core.h"
#include "foundation/voxels/octreedriver/volumesnapshot.h"
#include "interactiveobject/interactiveobject.h"
#include "kzframework/kzvrworldtransform.h"
#include "panels/flipmenu.h"
#include "panels/teleprompter.h"
#include "podium/podium.h"
#include "podium/podiumbutton.h"

namespace QvApp {

namespace {

void PrintPoint(const char* what, const std::string& name, const glm::vec3& p) {
    printf("%s %s: %.6f %.6f %.6f\n", what, name.c_str(), p.x, p.y, p.z);
}

// The target's pixels as the texture holds them, rows from the top.
bool ReadTarget(const Teleprompter& teleprompter, VolumeSnapshot& picture) {
    const KZ::TexturePtr& texture = teleprompter.GetTexture();
    if (!texture) return false;
    const int width = teleprompter.GetTargetWidth();
    const int height = teleprompter.GetTargetHeight();
    std::vector<uint8_t> rows(size_t(width) * size_t(height) * 4);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture->GetName());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(rows.size());
    const size_t stride = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(rows.data() + size_t(height - 1 - y) * stride, stride, picture.rgba.data() + size_t(y) * stride);
    return true;
}

}  // namespace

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

void PanelReporter::Frame(int frame) {
    if (frame == 1) PrintTeleprompter("Teleprompter at the start", frame);
    if (frame == 1 && m_core.GetTeleprompter()) m_script = m_core.GetTeleprompter()->GetScriptName();
    // The flip menu's buttons, each time it opens.
    if (const FlipMenu* flip = m_core.GetFlipMenu(); flip && flip->IsOpen() != m_flipOpen) {
        m_flipOpen = flip->IsOpen();
        printf("Flip menu: %s\n", m_flipOpen ? "open" : "closed");
        for (const char* name : {"GrabMove", "Podium", "CutSurfaces", "Mute"})
            if (const FlipMenuItem* item = m_flipOpen ? flip->GetItem(name) : nullptr)
                PrintPoint("Flip item", name, item->GetButton()->m_position);
    }
    // The podium's pressable buttons and the teleprompter's handle, a few frames after it shows
    // (its buttons are placed by the updates after the one that shows it).
    if (const Podium* podium = m_core.GetPodium()) {
        if (podium->GetIsShown() != m_podiumShown) {
            m_podiumShown = podium->GetIsShown();
            printf("Podium: %s\n", m_podiumShown ? "shown" : "hidden");
            m_podiumPlacedFrame = m_podiumShown ? frame + 5 : -1;
        }
        if (frame == m_podiumPlacedFrame) {
            std::map<std::string, glm::vec3> pressable;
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
        m_teleprompterShown = t->IsShown();
        m_autoScroll = t->GetScroll().autoScroll;
        m_script = t->GetScriptName();
    }
    fflush(stdout);
}

void PanelReporter::End(const std::string& screenshot) {
    const Teleprompter* t = m_core.GetTeleprompter();
    if (!t) return;
    PrintTeleprompter("Teleprompter at the end", -1);
    if (t->IsShown()) {
        const KZ::VRWorldTransform* world = m_core.GetVRWorldTransform();
        const glm::vec3 centre = world ? world->GetTransformedCenter() : glm::vec3(0.0f);
        const TeleprompterCorners corners =
            TeleprompterPanelCorners(centre, t->GetPosition(), t->IsSingleScript() ? t->GetLayout().textHeight : 0.0f);
        printf("Teleprompter quad: %.6f %.6f %.6f  %.6f %.6f %.6f  %.6f %.6f %.6f\n", corners[0].x, corners[0].y,
               corners[0].z, corners[1].x, corners[1].y, corners[1].z, corners[2].x, corners[2].y, corners[2].z);
    }
    VolumeSnapshot picture;
    if (screenshot.empty() || !t->IsShown() || !ReadTarget(*t, picture)) return;
    std::string error;
    const std::string path = screenshot + ".teleprompter.png";
    if (WriteSnapshotPNG(picture, path, error))
        printf("Wrote %s (%d x %d)\n", path.c_str(), picture.width, picture.height);
    else
        fprintf(stderr, "qvistor: %s\n", error.c_str());
    fflush(stdout);
}

}  // namespace QvApp
