// The mirrored half of the menu machine: the menu, toolbar and tool menu another user (or a
// replayed narrator) shows, drawn on the second display where that user's menu floats, with
// that user's laser lines onto it, and every other user's radial menus at their hands. All of
// it is read from the shared world state, whose values come from peers and are checked here.
#include <cmath>

#include <glm/gtc/matrix_access.hpp>

#include "rendering/kzgui/kzguilabel.h"
#include "menustates/colorswitchmenustate.h"
#include "menustates/configmenustate.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/mainmenustate.h"
#include "menustates/menustatemachine.h"
#include "menustates/projectmenuservices.h"
#include "menustates/transferfunctionmenuservices.h"
#include "menustates/transferfunctionmenustate.h"
#include "menustates/volumemenuproject.h"
#include "virtualdisplay/menudisplay.h"

namespace {

constexpr int32_t k_slots = 32;
constexpr int32_t k_connected = 2;
constexpr int32_t k_paused = 4;
// States of this version on hold hand transforms in room space.
constexpr int32_t k_roomSpaceVersion = 24;
// Every radial section is shown on a mirrored radial menu.
constexpr unsigned k_allSections = 31;
// Tree-less mirrored states are made again after this many frames (a project may have come).
constexpr int k_retryFrames = 60;

bool Finite(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}

// The state of a menu id as another user sees it; null for ids that are not mirrored.
std::unique_ptr<MenuState> MakeMirroredState(MenuStateMachine& owner, uint8_t menuId) {
    switch (menuId) {
        case MainMenuState::k_menuId: return std::make_unique<MainMenuState>(&owner, 1);
        case ConfigMenuState::k_menuId: return std::make_unique<ConfigMenuState>(&owner);
        case DenseVoxelActionMenuState::k_menuId: return std::make_unique<DenseVoxelActionMenuState>(&owner);
        case ColorSwitchMenuState::k_menuId: return std::make_unique<ColorSwitchMenuState>(&owner);
        case TransferFunctionMenuState::k_menuId: return std::make_unique<TransferFunctionMenuState>(&owner);
        case HelpMenuState::k_menuId: return std::make_unique<HelpMenuState>(&owner, 1);
        default: return nullptr;
    }
}

}  // namespace

// What the mirrored states read of the projects; nothing that changes them.
VolumeMenuServices MirrorOf(const VolumeMenuServices& services) {
    VolumeMenuServices read = services;
    read.selectProject = nullptr;
    read.setLocationLocked = nullptr;
    read.setViewVisible = nullptr;
    read.refreshWorldStateKeyFrame = nullptr;
    return read;
}

ProjectMenuServices MirrorOf(const ProjectMenuServices& services) { return services; }

// The editor shows the local function and histogram; it asks for, records and shares nothing.
TransferFunctionMenuServices MirrorOf(const TransferFunctionMenuServices& services) {
    TransferFunctionMenuServices function;
    function.transferFunction = services.transferFunction;
    function.histogram = services.histogram;
    function.userPresets = services.userPresets;
    function.readDefaultPresets = services.readDefaultPresets;
    return function;
}

void MenuStateMachine::DeleteRemoteState() {
    m_remoteState.reset();
    m_remoteMenuId = 0;
    m_remoteRetryFrames = 0;
}

void MenuStateMachine::CreateRemoteState(uint8_t menuId) {
    DeleteRemoteState();
    if (!m_mirror) m_mirror = std::make_unique<MenuStateMachine>();
    // Only what each menu's mirror rule keeps (MirrorOf above); the configuration menu's
    // services act on the session, so the mirror has none.
    m_menuServices.MirrorInto(m_mirror->Services());
    m_remoteMenuId = menuId;
    m_remoteState = MakeMirroredState(*m_mirror, menuId);
    if (!m_remoteState) return;
    ++m_remoteCreations;
    m_remoteState->Init();
    m_remoteState->Pause();
}

void MenuStateMachine::ShowRemoteMenuState(uint16_t menuState) {
    m_remoteMenuState = menuState;
    const int32_t user = menuState >> 8;
    const uint8_t menu = static_cast<uint8_t>(menuState & 0xFFu);
    // Only ids 1 to 6 are menus; a user outside the slots is nobody.
    const bool shown = menu >= 1 && menu <= 6 && user < k_slots;
    if (user != m_remoteUserId || (shown && !m_remoteMenuShown)) {
        m_remoteRightTool.clear();
        m_remoteLeftTool.clear();
        m_remoteUserId = user;
    }
    m_remoteMenuShown = shown;
    if (!shown) {
        DeleteRemoteState();
        return;
    }
    if (m_remoteMenuId == menu) return;
    CreateRemoteState(menu);
}

void MenuStateMachine::FollowPresenterTools() {
    if (!m_services.toolName) return;
    bool changed = false;
    for (const bool right : {true, false}) {
        const std::string* name = m_services.toolName(m_remoteUserId, right);
        std::string& shown = right ? m_remoteRightTool : m_remoteLeftTool;
        if (!name || name->empty() || *name == shown) continue;
        // A name the tool list lacks is no tool: it is not shown.
        MenuToolIcon icon;
        if (!m_toolchain || !m_toolchain->GetToolIcon(*name, icon)) continue;
        shown = *name;
        changed = true;
        if (m_remoteToolMenu)
            if (auto* label = dynamic_cast<KZ::GUILabel*>(m_remoteToolMenu->FindElement(right ? "ToolNameRight" : "ToolNameLeft")))
                label->m_text = icon.displayName;
    }
    if (changed) ShowRemoteTools(m_remoteRightTool, m_remoteLeftTool);
}

void MenuStateMachine::DrawPresenterLasers() {
    if (!m_services.handTransform || !m_services.addLaserLine) return;
    if (m_services.drawTools && !m_services.drawTools()) return;
    const int32_t version = m_services.worldVersion ? m_services.worldVersion() : k_roomSpaceVersion;
    // The rays leave the controller tilted down by 30 degrees, from a point on its grip.
    const glm::mat3 tilt(glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 0.8660254f, -0.5f), glm::vec3(0.0f, 0.5f, 0.8660254f));
    const glm::vec3 grip(0.0f, -0.03804136f, 0.07037652f);
    for (int hand = 0; hand < 2; ++hand) {
        const glm::mat4 m = m_services.handTransform(m_remoteUserId, hand == 0);
        if (!Finite(m)) continue;
        glm::vec3 origin, direction;
        if (version < k_roomSpaceVersion) {
            origin = glm::vec3(m[3]);
            direction = -glm::vec3(m[2]);
        } else {
            const glm::mat4 w = m_services.roomMatrix ? m_services.roomMatrix(m, true) : m;
            const glm::mat3 r = glm::mat3(w) * tilt;
            const glm::vec3 t = glm::vec3(m[3]);
            const glm::vec3 local = (m_services.roomPoint ? m_services.roomPoint(t, true) : t) + r * grip;
            origin = m_services.roomPoint ? m_services.roomPoint(local, false) : local;
            direction = -(glm::mat3(m) * tilt)[2];
        }
        const float d = m_remoteDisplay->RayDistance(origin, direction, hand);
        if (!(d > 0.0f) || !std::isfinite(d)) continue;
        m_remoteLasers[size_t(2 * hand)] = origin + 0.05f * direction;
        m_remoteLasers[size_t(2 * hand + 1)] = origin + d * direction;
        m_remoteLasersDrawn |= 1u << hand;
        m_services.addLaserLine(m_remoteLasers[size_t(2 * hand)], m_remoteLasers[size_t(2 * hand + 1)]);
    }
}

bool MenuStateMachine::GetRemoteLaser(int hand, glm::vec3& from, glm::vec3& to) const {
    if (hand < 0 || hand > 1 || !(m_remoteLasersDrawn & (1u << hand))) return false;
    from = m_remoteLasers[size_t(2 * hand)];
    to = m_remoteLasers[size_t(2 * hand + 1)];
    return true;
}

void MenuStateMachine::PreDrawRemoteGUI() {
    m_remoteLasersDrawn = 0;
    if (!m_remoteDisplay) return;
    if (!m_remoteState || !m_remoteMenuShown) {
        m_remoteDisplayPlaced = m_remoteMenuShown;
        return;
    }
    // A user never mirrors itself.
    if (m_remoteUserId == UserId()) return;
    if (m_remoteDisplayPlaced) {
        const glm::mat4 shared = m_services.sharedMenuTransform ? m_services.sharedMenuTransform() : glm::mat4(1.0f);
        // A damaged transform leaves the display where it was.
        if (Finite(shared)) m_remoteMenuTransform = shared;
        m_remoteDisplay->SetHandleObjectTransform(m_remoteMenuTransform);
        DrawPresenterLasers();
    } else {
        // The first frame: shrunk to nothing until the shared transform takes over.
        m_remoteDisplay->SetHandleObjectTransform(glm::mat4(1.0f) * 0.001f);
    }
    FollowPresenterTools();
    m_remoteDisplayPlaced = true;
    if (!m_remoteState->GetRoot()) {
        if (++m_remoteRetryFrames >= k_retryFrames) CreateRemoteState(m_remoteState->GetMenuId());
        if (!m_remoteState || !m_remoteState->GetRoot()) return;
    }
    KZ::GUIElement* trees[3] = {m_remoteState->GetRoot(), m_remoteToolbar.get(), m_remoteToolMenu.get()};
    for (int view = 0; view < 3; ++view) {
        if (!trees[view] || !m_remoteDisplay->IsViewVisible(view)) continue;
        trees[view]->Update(m_remoteDisplay->GetSurface(view), 0.0f, true);
        DrawView(*m_remoteDisplay, 8 + view, view, *trees[view], true);
    }
}

void MenuStateMachine::DrawRemoteGUI(const KZ::Camera* camera) {
    if (!m_remoteDisplay) return;
    if (m_remoteMenuShown && m_remoteUserId != UserId() && m_remoteState && m_remoteState->GetRoot()) {
        m_remoteDisplay->Draw(camera, true);
        ++m_remoteMenuDraws;
    }
    const int32_t client = ClientState();
    const bool playing = m_services.narrationPlaying && m_services.narrationPlaying();
    if (client != k_connected && client != k_paused && !playing) return;
    if (!m_services.handTransform || !m_services.radialOpenMask) return;
    const uint32_t slots = m_services.clientSlots ? m_services.clientSlots() : 0u;
    const uint32_t left = m_services.radialOpenMask(false);
    const uint32_t right = m_services.radialOpenMask(true);
    const int32_t self = UserId();
    for (int32_t s = 0; s < k_slots; ++s) {
        const uint32_t b = 1u << s;
        if (!((s != self && (slots & b)) || (playing && s == 0))) continue;
        const glm::mat4 l = m_services.handTransform(s, false);
        const glm::mat4 r = m_services.handTransform(s, true);
        // A slot whose hands are no numbers shows no radial menu this frame.
        const bool leftOpen = (left & b) && Finite(l);
        const bool rightOpen = (right & b) && Finite(r);
        if (leftOpen && !(m_remoteLeftRadialOpen & b)) m_remoteLeftRadialTransforms[size_t(s)] = l;
        if (rightOpen && !(m_remoteRightRadialOpen & b)) m_remoteRightRadialTransforms[size_t(s)] = r;
        m_remoteLeftRadialOpen = (m_remoteLeftRadialOpen & ~b) | (leftOpen ? b : 0u);
        m_remoteRightRadialOpen = (m_remoteRightRadialOpen & ~b) | (rightOpen ? b : 0u);
        if (!leftOpen && !rightOpen) continue;
        m_remoteDisplay->SetViewVisible(6, leftOpen);
        m_remoteDisplay->SetViewVisible(7, rightOpen);
        const auto selection = [this, s](bool hand) {
            return m_services.radialSelection ? int(m_services.radialSelection(s, hand)) : 0;
        };
        if (leftOpen) m_remoteDisplay->SetRadial(false, m_remoteLeftRadialTransforms[size_t(s)], k_allSections, selection(false));
        if (rightOpen) m_remoteDisplay->SetRadial(true, m_remoteRightRadialTransforms[size_t(s)], k_allSections, selection(true));
        m_remoteDisplay->Draw(camera, false);
    }
}
