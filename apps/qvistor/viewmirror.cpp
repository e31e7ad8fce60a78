/*
 * Reports once a frame what other users' menus show on this engine, next to the engine's own menu
 * stack and voice rule. The menu state machine supplies the remote side, and each line is built in
 * full and handed over with the member that holds its last text. Nothing is said until a remote
 * menu or radial menu has turned up; from then on the reporter stays active.
 */
#include "apps/qvistor/viewmirror.h"

#include <cstdio>

#include "apps/qvistor/viewroom.h"
#include "application/core/core.h"
#include "menustates/menustate.h"
#include "menustates/menustatemachine.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"

namespace QvApp {

namespace {

// Gives for example "1.000 2.500 -0.250". Very large coordinates are cut at the buffer's end, not
// written past it.
std::string Point(const glm::vec3& p) {
    char text[96];
    std::snprintf(text, sizeof text, "%.3f %.3f %.3f", double(p.x), double(p.y), double(p.z));
    return text;
}

}  // namespace

void MirrorReporter::Report(Core& core) {
    MenuStateMachine* menus = core.GetMenuStateMachine();
    if (!menus) return;
    // Said from the first mirrored menu or radial menu on: runs without others stay quiet.
    m_active = m_active || menus->GetRemoteStateCreations() > 0 || menus->GetRemoteRadialOpen(false) != 0 ||
               menus->GetRemoteRadialOpen(true) != 0;
    // The flag is never cleared, so the closing of the last remote menu is still reported.
    if (!m_active) return;
    // Drawn: the second display showed the mirrored menu in this frame.
    const uint64_t draws = menus->GetRemoteMenuDraws();
    const MenuState* mirrored = menus->GetRemoteState();
    // The draw counter is compared with its value at the previous report: if it moved from 7 to 8,
    // the menu was drawn in between. Menu 0 stands for no mirrored menu.
    SayIfChanged(m_mirror, "Room mirror: user " + std::to_string(menus->GetRemoteUserId()) + ", menu " +
                               std::to_string(mirrored ? int(mirrored->GetMenuId()) : 0) +
                               (draws != m_draws ? ", drawn" : ", not drawn"));
    // Has to follow the line above; stored earlier, it would make each report read "not drawn".
    m_draws = draws;
    for (int hand = 0; hand < 2; ++hand) {
        glm::vec3 from, to;
        const std::string what = hand == 0 ? "Room mirror laser right: " : "Room mirror laser left: ";
        // The call fills both points before the chosen branch reads them; when it returns false
        // they are not used.
        SayIfChanged(m_lasers[hand], menus->GetRemoteLaser(hand, from, to) ? what + Point(from) + " to " + Point(to)
                                                                           : what + "none");
    }
    std::string radials = "Room radial menus:";
    for (const bool right : {false, true}) {
        const uint32_t open = menus->GetRemoteRadialOpen(right);
        // Each bit of the mask is one slot: a mask of 5 names slots 0 and 2. The unsigned 1 keeps
        // the shift to bit 31 defined.
        for (int slot = 0; slot < 32; ++slot)
            if (open & (1u << slot))
                radials += std::string(" slot ") + std::to_string(slot) + (right ? " right at " : " left at ") +
                           Point(glm::vec3(menus->GetRemoteRadialTransform(slot, right)[3])) + ";";
    }
    SayIfChanged(m_radials, radials);
    // This engine's own menus: the mirror must leave them as they were.
    const MenuState* top = menus->GetCurrentState();
    const VoiceCmd::VoiceCommandManager* voice = core.GetVoiceCommandManager();
    // Here -1 stands for no menu or no voice manager.
    SayIfChanged(m_own, "Own menus: top " + std::to_string(top ? int(top->GetMenuId()) : -1) + ", " +
                            std::to_string(menus->GetStateCount()) + " state(s), voice rule " +
                            std::to_string(voice ? voice->GetCurrentGrammarRule() : -1));
}

}  // namespace QvApp
