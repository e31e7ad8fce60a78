/*
 * Runs a stack of menu states and draws the top state's tree, the toolbar, the tool menu, the
 * wrist menu and the radial menus into the views of a menu display. In a frame, Update lays out
 * the visible trees and then frees popped states and replaced panels, PreDrawGUIStates redraws the
 * views whose picture changed, and DrawGUIStates draws the display. Changes of the stack are also
 * told to the multiplayer session. BindInputs comes before states and panels, because their trees
 * are registered for events only while an event manager is set.
 */
#include "menustates/menustatemachine.h"

#include "menustates/densevoxelactionmenustate.h"
#include "menustates/idlemenustate.h"
#include "menustates/projectmenuservices.h"

#include "configsettings/configmanager.h"
#include "inputmanager/inputmanager.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzdrawsignature.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kztextengine/kztextengine.h"
#include "virtualdisplay/menudisplay.h"

namespace {

constexpr int32_t k_clientConnected = 2;
constexpr int32_t k_clientRecording = 3;

// The text of a label, or of the first label inside an element (a button's caption).
void SetCaption(KZ::GUIElement& element, const std::string& text) {
    if (auto* label = dynamic_cast<KZ::GUILabel*>(&element)) {
        label->m_text = text;
        return;
    }
    // Only direct children are searched; without a label among them nothing changes.
    for (size_t i = 0; i < element.GetChildCount(); ++i)
        if (auto* label = dynamic_cast<KZ::GUILabel*>(element.GetChild(i))) {
            label->m_text = text;
            return;
        }
}

}  // namespace

// DrawView and GetViewPicture index the remembered states by view or slot number, and
// GetViewPicture checks against a literal 8, so a ninth view means changing those places too.
static_assert(MenuDisplay::k_viewCount == 8, "one drawn signature per view");

MenuStateMachine::MenuStateMachine(MenuDisplay* display, ConfigSettings* settings)
    : m_display(display), m_settings(settings ? settings : &ConfigManager::Default()) {
    // Without the file the hands have no radial menu until a tool gives one (the loader
    // has said why).
    m_ownRadialLeft = KZ::GUILoader::GetInstance().LoadDOC("RadialMenu.xml");
    if (m_ownRadialLeft) m_ownRadialRight = m_ownRadialLeft->Clone();
    // The raw pointers say which tree is drawn for each hand; the owned trees stay behind them as
    // what ReleaseRadialMenuHandler falls back to.
    m_radialMenuLeft = m_ownRadialLeft.get();
    m_radialMenuRight = m_ownRadialRight.get();
    // Runs after every hand-over of the wrist services. The test keeps the tree built at the first
    // one, since later services replace the old ones in place.
    m_menuServices.WhenHanded<WristMenuServices>([this] {
        if (!m_wristMenu) CreateWristMenu();
    });
}

MenuStateMachine::~MenuStateMachine() {
    // The session may be going too: states leaving now close nothing through it.
    m_menuServices.Hand(ProjectMenuServices{});
    // Bottom up, as the session ends; nothing is shared any more.
    for (auto& state : m_states) {
        Disconnect(*state);
        state->OnExit();
    }
    m_states.clear();
    m_deleteList.clear();
    if (m_services.input) m_services.input->RemoveOwnerBindings(this);
}

void MenuStateMachine::BindInputs(MenuMachineServices services) {
    // Done before m_services is replaced, because the previous input manager cannot be reached
    // from here afterwards.
    if (m_services.input) m_services.input->RemoveOwnerBindings(this);
    m_services = std::move(services);
    if (InputManager* input = m_services.input) {
        input->BindInput(k_leftControl, InputManager::Released, this, &MenuStateMachine::OnMenuKey);
        input->BindInput(k_rightControl, InputManager::Released, this, &MenuStateMachine::OnMenuKey);
    }
    if (m_services.events) m_services.events->AddReceiver<MenuEvent>(this, MenuMask::k_machine);
}

// The order matters: Init builds the tree that is then registered, and AfterStart comes last
// because it may push another state, which should find this one registered and shared.
void MenuStateMachine::StartState(MenuState& state) {
    state.Init();
    if (KZ::GUIElement* root = state.GetRoot(); root && m_services.events)
        root->RegisterEvents(*m_services.events, MenuMask::k_state);
    SyncMenuStateToMultiplayer();
    state.AfterStart();
}

// Cuts a state off from its tree's events, its key bindings and its receiver. It is called before
// OnExit wherever a state leaves, so that the state is no longer driven by events while it closes
// down.
void MenuStateMachine::Disconnect(MenuState& state) {
    if (KZ::GUIElement* root = state.GetRoot()) root->UnregisterEvents();
    if (m_services.input) m_services.input->RemoveOwnerBindings(&state);
    if (m_services.events) m_services.events->RemoveReceiverEverywhere(state.GetMenuReceiver());
}

void MenuStateMachine::PopState() {
    // The bottom state cannot be popped, so there is one left to resume.
    if (m_states.size() < 2) return;
    MenuState& popped = *m_states.back();
    Disconnect(popped);
    popped.OnExit();
    // Moved aside rather than destroyed: the pop may come from one of this state's own handlers,
    // which still has to return. Update empties the list.
    m_deleteList.push_back(std::move(m_states.back()));
    m_states.pop_back();
    ++m_stackChanges;
    m_states.back()->Resume();
    SyncMenuStateToMultiplayer();
}

bool MenuStateMachine::RebuildShaderControls() {
    // False means that another menu is on top and nothing was rebuilt.
    if (!IsCurrentMenu(DenseVoxelActionMenuState::k_menuId)) return false;
    auto* menu = dynamic_cast<DenseVoxelActionMenuState*>(GetCurrentState());
    if (!menu) return false;
    menu->BuildShaderControls();
    return true;
}

bool MenuStateMachine::PushIdleState() {
    PushState<IdleMenuState>();
    return HasThreeStates();
}

// Unlike PopState this destroys each state at once, resumes none of those below and shares
// nothing, so no handler of a state may be running when it is called.
void MenuStateMachine::ClearStates() {
    while (!m_states.empty()) {
        Disconnect(*m_states.back());
        m_states.back()->OnExit();
        m_states.pop_back();
        ++m_stackChanges;
    }
}

void MenuStateMachine::SyncMenuStateToMultiplayer() {
    const MenuState* top = GetCurrentState();
    if (!top) return;
    const int32_t client = ClientState();
    if (client == k_clientRecording) {
        // While recording, the id goes out without a user (high byte 0) and the open mask starts
        // from 0 instead of the shared one.
        if (m_services.updateNarrationMenuState) m_services.updateNarrationMenuState(top->GetMenuId());
        if (m_services.updateAreMenusOpen) m_services.updateAreMenusOpen(0u, top->IsMenuOpen());
    } else if (client == k_clientConnected && PresentsMenu() && m_services.updateNarrationMenuState) {
        // User 3 in menu 2 sends 3 * 256 + 2 = 770, which readers split into high and low byte.
        m_services.updateNarrationMenuState(static_cast<uint16_t>(UserId() * 256 + top->GetMenuId()));
    }
}

void MenuStateMachine::ShareMenusOpen() {
    const int32_t client = ClientState();
    // Needs no PresentsMenu, unlike the menu id above: the mask has a bit for each user slot, so
    // one user's flag does not displace another's.
    if ((client == k_clientConnected || client == k_clientRecording) && m_services.updateAreMenusOpen)
        m_services.updateAreMenusOpen(SharedMenusOpen(), IsMenuOpen());
}

void MenuStateMachine::OnMenuButton() {
    MenuState* top = GetCurrentState();
    if (!top) return;  // no state, no menu: nothing to answer or tell the room
    top->OnMenuButton();
    // Shared after the state has answered, since its answer may push or pop a state and IsMenuOpen
    // must speak for the new top.
    ShareMenusOpen();
}

void MenuStateMachine::OnMenuKey() {
    if (m_states.empty()) return;  // the configuration is left as it is
    // The desktop key opens the project list even in demo mode, where the controllers'
    // button does not: the mode is off while the state answers.
    const bool demo = m_settings->GetBoolVariable("demoMode");
    if (demo) {
        m_settings->SetBoolVariable("demoMode", false);
        m_settings->SaveConfig();
    }
    OnMenuButton();
    // Tests the value read before the change, so a machine that was not in demo mode is not put
    // into it.
    if (demo) {
        m_settings->SetBoolVariable("demoMode", true);
        m_settings->SaveConfig();
    }
}

const MenuStateMachine::MenuTable& MenuStateMachine::Actions() {
    using M = MenuStateMachine;
    using E = MenuEvent;
    // Built once, at the first call. The entries take the machine as a parameter instead of
    // capturing one, so a single table serves several machines. Pointer 0 is the right hand, which
    // makes SelectTool's first argument true.
    static const MenuTable s_table{
        {"toolbuttom_action", [](M& m, const E& e) { m.SelectTool(e.pointer == 0, e.argument); }},
        {"minmax", &M::OnMinimizeMaximize},
    };
    return s_table;
}

bool MenuStateMachine::KnowsAction(std::string_view name) { return Actions().Knows(name); }

void MenuStateMachine::EventReceiver_OnEvent(const MenuEvent& event) { Actions().Dispatch(*this, event); }

void MenuStateMachine::OnMinimizeMaximize(const MenuEvent&) {
    if (!m_display) return;
    KZ::GUIElement* button = m_toolMenu ? m_toolMenu->FindElement("MinimizeMaximize") : nullptr;
    if (!button) Print(LogWarning, "The tool menu has no element MinimizeMaximize; its caption is left out");
    const int32_t transition = m_display->GetTransitionState();
    // The caption names what the next press will do, so leaving dedicated mode shows "Minimize".
    // In any other transition state a press changes neither the display nor the caption.
    if (transition == MenuDisplay::k_dedicated) {
        m_display->StartTransitionToNormalMode();
        if (button) SetCaption(*button, "<c#4C97BDFF>Minimize Menu</c>");
    } else if (transition == MenuDisplay::k_normal) {
        m_display->StartTransitionToDedicatedMode();
        if (button) SetCaption(*button, "<c#4C97BDFF>Maximize Menu</c>");
    }
}

// Fixes which tree belongs to which view number. Views 6 and 7 have none here and give null, which
// the loop in Update skips. The pointers are borrowed, and view 0 changes with each push or pop.
KZ::GUIElement* MenuStateMachine::ViewTree(int view) const {
    switch (view) {
        case 0: return m_states.empty() ? nullptr : m_states.back()->GetRoot();
        case 1: return m_toolbar.get();
        case 2: return m_toolMenu.get();
        case 3: return m_wristMenuRoot.get();
        case 4: return m_radialMenuLeft;
        case 5: return m_radialMenuRight;
        default: return nullptr;
    }
}

void MenuStateMachine::Update(float seconds, const KZ::Camera* camera) {
    if (m_states.empty()) return;
    m_states.back()->Update(seconds, camera);
    if (m_refreshToolList) RefreshToolList();
    RestyleToolButtons();
    if (m_display) {
        // Only what is shown is laid out.
        for (int view = 0; view < MenuDisplay::k_viewCount; ++view) {
            KZ::GUIElement* tree = ViewTree(view);
            if (tree && m_display->IsViewVisible(view)) tree->Update(m_display->GetSurface(view), seconds, true);
        }
        // The top is read afresh, because the state's own Update may have pushed or popped.
        m_display->SetEnabled(m_states.back()->GetRoot() != nullptr);
    }
    // Last popped first; their handlers have all returned by now.
    while (!m_deleteList.empty()) m_deleteList.pop_back();
    m_pendingElements.clear();
    if (ClientState() == k_clientConnected) {
        const int32_t id = UserId();
        const uint32_t mask = SharedMenusOpen();
        // Shifting a 32-bit mask by a negative count or by 32 or more is undefined, hence the
        // range test.
        if (id >= 0 && id < 32) {
            const bool open = m_states.back()->IsMenuOpen();
            // Sent only when the shared bit disagrees. With id 3 and mask 5 (bits 0 and 2 set) bit
            // 3 is clear, so an open menu is reported and a closed one is not; it is sent again
            // each frame until the shared mask agrees.
            if (open != (((mask >> id) & 1u) != 0) && m_services.updateAreMenusOpen) m_services.updateAreMenusOpen(mask, open);
        }
    }
}

uint64_t MenuStateMachine::ViewState(const MenuDisplay& display, int view, bool cursor) {
    KZ::DrawSignature signature;
    signature.Add(display.GetProjectionMatrix(view));
    signature.Add(cursor);
    display.AddViewState(view, signature);
    // 0 is reserved for a state that cannot be compared and so forces a full draw; setting the low
    // bit keeps a real hash from being 0.
    return signature.IsVolatile() ? 0 : (signature.Get() | 1u);
}

uint64_t MenuStateMachine::TreeState(const KZ::GUIElement& tree, std::vector<KZ::DrawRecord>& records) {
    // Besides the hash of the whole tree, this collects the items' own hashes and bounds, which
    // ChangedBounds compares.
    KZ::DrawSignature signature(&records);
    tree.AddDrawState(signature);
    signature.CloseItem();
    return signature.IsVolatile() ? 0 : (signature.Get() | 1u);
}

// Joins the old and new rectangles (min x, min y, max x, max y) of the items that differ: one
// moved from (0, 0, 10, 10) to (20, 0, 30, 10) gives (0, 0, 30, 10). On false the caller must draw
// the whole view and ignore bounds, which may hold a partial result.
bool MenuStateMachine::ChangedBounds(const std::vector<KZ::DrawRecord>& drawn, const std::vector<KZ::DrawRecord>& now,
                                     glm::vec4& bounds) {
    // Items are paired by index, which means nothing once the counts differ.
    if (drawn.size() != now.size()) return false;
    bool any = false;
    for (size_t i = 0; i < now.size(); ++i) {
        if (drawn[i].hash == now[i].hash) continue;
        if (!drawn[i].known || !now[i].known) return false;
        // Where it was and where it is.
        for (const KZ::DrawRecord* record : {&drawn[i], &now[i]}) {
            const glm::vec4 b(record->bounds[0], record->bounds[1], record->bounds[2], record->bounds[3]);
            bounds = any ? glm::vec4(glm::min(glm::vec2(bounds), glm::vec2(b)), glm::max(glm::vec2(bounds.z, bounds.w), glm::vec2(b.z, b.w)))
                         : b;
            any = true;
        }
    }
    // Also false when no item differs: DrawView asks only after the tree's hash changed, so the
    // change lies outside the items and needs a full draw.
    return any;
}

uint64_t MenuStateMachine::GetViewPicture(int view) const {
    if (view < 0 || view >= 8) return 0;
    const auto v = static_cast<size_t>(view);
    // Without a known state on both sides the picture cannot be told from another, so the answer
    // is 0, not a value that might look unchanged.
    if (m_drawnViews[v] == 0 || m_drawnTrees[v] == 0) return 0;
    // Both states are hashes: mixed so that a swap of the two is another picture.
    return (m_drawnViews[v] * 0x9E3779B97F4A7C15ull) ^ m_drawnTrees[v];
}

// The slot picks the remembered states and the view picks the surface of the given display; they
// are separate so that a display's view can be remembered under another number.
void MenuStateMachine::DrawView(MenuDisplay& display, int slot, int view, KZ::GUIElement& tree, bool cursor) {
    const auto v = static_cast<size_t>(slot);
    // The target still holds this very picture: the desktop window or the bands show it again
    // without the tree being drawn. When only some items changed, only where they were and
    // are is drawn again.
    const uint64_t viewState = ViewState(display, view, cursor);
    const uint64_t treeState = TreeState(tree, m_records);
    // True only if the last draw and this one both have comparable states and the view itself is
    // the same. m_lastViewDraw then records the outcome: 0 kept, 1 a region, 2 the whole view.
    const bool known = viewState != 0 && treeState != 0 && viewState == m_drawnViews[v] && m_drawnTrees[v] != 0;
    if (known && treeState == m_drawnTrees[v]) {
        m_lastViewDraw[v] = 0;
        return;
    }
    glm::vec4 bounds(0.0f);
    if (known && ChangedBounds(m_drawnRecords[v], m_records, bounds)) {
        display.BindRegion(view, bounds);
        m_lastViewDraw[v] = 1;
    } else {
        display.Bind(view);
        m_lastViewDraw[v] = 2;
    }
    // The whole tree is drawn in both cases; only the bind above differs. The cursor follows the
    // text so that it lies on top.
    tree.Draw(display.GetProjectionMatrix(view), true);
    KZ::TextEngine::GetInstance().Render();
    if (cursor) display.DrawCursor(view);
    display.UnBind();
    // Taken again as drawn: the draw itself writes some of what it sends (the quads' per-draw
    // parameters), so the state before it may not match the next frame's.
    m_drawnViews[v] = viewState;
    // A stored 0 makes known false next time, so the old records are not compared then.
    m_drawnTrees[v] = viewState == 0 || treeState == 0 ? 0 : TreeState(tree, m_drawnRecords[v]);
}

void MenuStateMachine::PreDrawGUIStates() {
    if (m_states.empty()) return;
    MenuState& top = *m_states.back();
    if (m_display) {
        if (top.GetRoot()) {
            // The flag limits this to the first frame in which the top state has a tree again.
            if (!m_menuShownLastFrame) m_display->TrigerFadeOut();
            // The toolbar and tool menu are drawn only together with a state's tree, whereas the
            // wrist and radial menus below do not depend on one.
            for (int view = 0; view < 3; ++view)
                if (KZ::GUIElement* tree = ViewTree(view); tree && m_display->IsViewVisible(view)) DrawView(view, *tree, true);
            m_menuShownLastFrame = true;
        } else {
            m_menuShownLastFrame = false;
        }
        if (m_wristMenuRoot && m_display->IsViewVisible(3)) DrawView(3, *m_wristMenuRoot, true);
        for (int view = 4; view < 6; ++view)
            if (KZ::GUIElement* tree = ViewTree(view); tree && m_display->IsViewVisible(view)) DrawView(view, *tree, false);
    }
    top.PreDrawGUI();
    const int32_t client = ClientState();
    // The same clients that share the menu id in SyncMenuStateToMultiplayer share its place, and
    // only while a menu is open.
    if (m_display && top.IsMenuOpen() && (client == k_clientRecording || (client == k_clientConnected && PresentsMenu())) &&
        m_services.updateNarrationMenuTransform)
        m_services.updateNarrationMenuTransform(m_display->GetHandleObjectTransfrom());
    PreDrawRemoteGUI();
}

void MenuStateMachine::DrawGUIStates(const KZ::Camera* camera) {
    if (m_states.empty()) return;
    MenuState& top = *m_states.back();
    if (m_display) {
        if (top.GetRoot())
            m_display->Draw(camera, true);
        else if (m_display->HasHandleMenu())
            m_display->Draw(camera, false);
    }
    top.DrawGUI(camera);
    DrawRemoteGUI(camera);
}

// Searches from the top down and lets only the first root state draw. With three states it looks
// at indices 2 and 1; with one or none the loop does not start.
void MenuStateMachine::NonGUIDraw(const KZ::Camera* camera) {
    // The bottom state is never asked.
    for (size_t i = m_states.size(); i-- > 1;) {
        if (m_states[i]->IsRootState()) {
            m_states[i]->NonGUIDraw(camera);
            return;
        }
    }
}

void MenuStateMachine::SetScreenBufferSizes(const KZ::ScreenBufferSizes& sizes) {
    m_screenBufferSizes = sizes;
    if (m_display) m_display->SetScreenSize(sizes);
}

// The menu stays the caller's, so it has to be released through ReleaseRadialMenuHandler before it
// is destroyed.
void MenuStateMachine::SetRadialMenuHandler(KZ::GUIElement* menu, bool rightHand) {
    (rightHand ? m_radialMenuRight : m_radialMenuLeft) = menu;
}

void MenuStateMachine::ReleaseRadialMenuHandler(const KZ::GUIElement* menu) {
    // Only a hand still showing this very menu falls back to its own tree, so a late release
    // leaves a menu set since then in place.
    if (menu && m_radialMenuLeft == menu) m_radialMenuLeft = m_ownRadialLeft.get();
    if (menu && m_radialMenuRight == menu) m_radialMenuRight = m_ownRadialRight.get();
}

void MenuStateMachine::SetToolbar(std::unique_ptr<KZ::GUIElement> toolbar) {
    // The old toolbar is destroyed by the assignment that follows, not held until the next update
    // as the tool menu is. Null just removes it.
    if (m_toolbar) m_toolbar->UnregisterEvents();
    m_toolbar = std::move(toolbar);
    if (m_toolbar && m_services.events) m_toolbar->RegisterEvents(*m_services.events, MenuMask::k_toolbar);
}

void MenuStateMachine::SetToolMenu(std::unique_ptr<KZ::GUIElement> toolMenu) {
    // The old panel may be the sender of the event that replaces it: it goes next update.
    if (m_toolMenu) {
        // Unregistered right away, so the old panel sends nothing while it waits in
        // m_pendingElements for Update to clear it.
        m_toolMenu->UnregisterEvents();
        m_pendingElements.push_back(std::move(m_toolMenu));
    }
    m_toolMenu = std::move(toolMenu);
    // This bit is part of k_machine, the mask under which BindInputs added the machine as a
    // receiver, so the panel's actions reach the table in Actions.
    if (m_toolMenu && m_services.events) m_toolMenu->RegisterEvents(*m_services.events, MenuMask::k_toolMenu);
}
