#pragma once
// The stack of menu states: the top one is the menu the user is in. It lays out and draws the
// top state's tree, the toolbar, the tool menu, the wrist and the radial menus on the virtual
// display, binds the desktop menu keys and tells a room which menu is open. Frame thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kzframework/kzdrawsignature.h"
#include "kzframework/kzeventmanager.h"
#include "rendering/kzgui/kzguielement.h"
#include "kzframework/kzscreenbuffersizes.h"
#include "menustates/actiontable.h"
#include "menustates/helpmenustate.h"
#include "menustates/menuevent.h"
#include "menustates/menumachineservices.h"
#include "menustates/menuservicetable.h"
#include "menustates/mainmenustate.h"
#include "menustates/menustate.h"
#include "menustates/wristmenu.h"

class ConfigSettings;
class MenuDisplay;
namespace KZ {
class Camera;
}

class MenuStateMachine : public KZ::EventReceiver<MenuEvent> {
public:
    // Input codes of the Control keys, which open and close menus on the desktop.
    static constexpr int32_t k_leftControl = 36;
    static constexpr int32_t k_rightControl = 37;

    // `display` may be null (no window): nothing is laid out or drawn then. Loads the radial
    // menu for both hands.
    // Without settings the menus read the process's default ones.
    explicit MenuStateMachine(MenuDisplay* display = nullptr, ConfigSettings* settings = nullptr);
    ~MenuStateMachine() override;
    MenuStateMachine(const MenuStateMachine&) = delete;
    MenuStateMachine& operator=(const MenuStateMachine&) = delete;

    // Binds the two Control keys (on release), joins the menu-event channel with mask 6.
    void BindInputs(MenuMachineServices services);
    // Takes the tool chains and builds the toolbar and tool menu from their layout files.
    void Init(std::shared_ptr<MenuToolchain> toolchain);
    // The same with trees already loaded (tests load them from text).
    void BuildToolbar(std::unique_ptr<KZ::GUIElement> toolbar, std::unique_ptr<KZ::GUIElement> toolMenu);
    void SetToolchain(std::shared_ptr<MenuToolchain> toolchain) { m_toolchain = std::move(toolchain); }
    MenuToolchain* GetToolchain() const { return m_toolchain.get(); }
    void SetRemoteDisplay(MenuDisplay* display) { m_remoteDisplay = display; }
    // Each menu's services (the project list's, the volume, help, configuration, transfer
    // function and wrist menus'), which the session hands and the menus read when they use them.
    MenuServiceTable& Services() { return m_menuServices; }
    const MenuServiceTable& Services() const { return m_menuServices; }
    // An element taken out of a tree is deleted at the next update, so that a handler of one
    // of its controls may replace it.
    void DeleteLater(std::unique_ptr<KZ::GUIElement> element) {
        if (element) m_pendingElements.push_back(std::move(element));
    }

    // Pauses the top state, then starts the new one on top of it and registers its tree.
    template <class State, class... Args>
    State* PushState(Args&&... args) {
        auto state = std::make_unique<State>(this, std::forward<Args>(args)...);
        State* pushed = state.get();
        if (!m_states.empty()) m_states.back()->Pause();
        m_states.push_back(std::move(state));
        ++m_stackChanges;
        StartState(*pushed);
        return pushed;
    }
    // Ends the top state (deleted at the next update, so a handler of it may pop it) and
    // resumes the one below. The root state is never popped.
    void PopState();
    // Ends and deletes every state at once; nothing is resumed or shared.
    void ClearStates();
    // Counts pushes, pops and clears: a menu that comes (back) on top has its pointers' hover
    // of when it was covered, and the frame tells it where a resting pointer is.
    uint64_t GetStackChanges() const { return m_stackChanges; }
    // The open project's root state above the project list; true when the stack is then
    // [start-up, main, idle], the only stack a project opens on.
    bool PushIdleState();
    // The render of the project was changed from outside (another user's settings, an
    // automatic window or threshold): a volume menu on top rebuilds its generated controls at
    // once; under any other top state nothing happens (it rebuilds when it is on top again).
    // True when a menu was rebuilt.
    bool RebuildShaderControls();
    // Tells the session which menu is on top and whether it is open.
    void SyncMenuStateToMultiplayer();

    MenuState* GetCurrentState() const { return m_states.empty() ? nullptr : m_states.back().get(); }
    // The paused state right under the top one; null when the top is the only state.
    MenuState* GetStateBelowTop() const { return m_states.size() < 2 ? nullptr : m_states[m_states.size() - 2].get(); }
    bool IsAtRootState() const { return m_states.size() == 1; }
    bool HasThreeStates() const { return m_states.size() == 3; }
    bool HasFourStates() const { return m_states.size() == 4; }
    size_t GetStateCount() const { return m_states.size(); }
    bool IsCurrentMenu(uint8_t menuId) const { return !m_states.empty() && m_states.back()->GetMenuId() == menuId; }
    bool IsMenuOpen() const { return !m_states.empty() && m_states.back()->IsMenuOpen(); }

    // The controllers' menu button: the top state's answer, and the room hears of it.
    void OnMenuButton();
    // The desktop menu key: as the menu button, with demo mode off while the state handles it.
    void OnMenuKey();
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    // Whether the machine handles an action (what the toolbar's layouts are checked against).
    static bool KnowsAction(std::string_view name);

    // Per frame, in this order.
    void Update(float seconds, const KZ::Camera* camera = nullptr);
    void PreDrawGUIStates();
    void DrawGUIStates(const KZ::Camera* camera);
    void NonGUIDraw(const KZ::Camera* camera);
    void SetScreenBufferSizes(const KZ::ScreenBufferSizes& sizes);
    // A view's target keeps its picture while nothing drawn into it changes; this draws every
    // shown view again at the next PreDrawGUIStates all the same.
    void InvalidateViews() { m_drawnViews.fill(0); }
    // How the views were last drawn: 0 left alone, 1 a region of the target, 2 all of it.
    // Views 8 to 10 are views 0 to 2 of the second (mirrored) display.
    int GetLastViewDraw(int view) const {
        return view >= 0 && view < int(k_viewCaches) ? m_lastViewDraw[static_cast<size_t>(view)] : 0;
    }
    // What a view's target holds since it was last drawn: equal values, the same picture;
    // 0 when that cannot be said (a view never drawn, or one whose state is volatile).
    uint64_t GetViewPicture(int view) const;

    // The GUI a tool's radial menu draws in view 5 (right) or 4 (left); not owned.
    void SetRadialMenuHandler(KZ::GUIElement* menu, bool rightHand);
    // A tool's radial GUI that goes away: a hand showing it falls back to the loaded one.
    void ReleaseRadialMenuHandler(const KZ::GUIElement* menu);
    KZ::GUIElement* GetRadialMenuHandler(bool rightHand) const { return rightHand ? m_radialMenuRight : m_radialMenuLeft; }
    // The radial menu as loaded, which every tool's radial menu copies; null without the file.
    const KZ::GUIElement* GetRadialMenuTemplate() const { return m_ownRadialLeft.get(); }
    void SetToolbar(std::unique_ptr<KZ::GUIElement> toolbar);
    void SetToolMenu(std::unique_ptr<KZ::GUIElement> toolMenu);
    KZ::GUIElement* GetToolMenu() const { return m_toolMenu.get(); }
    KZ::GUIElement* GetToolbar() const { return m_toolbar.get(); }
    KZ::GUIElement* GetToolList() const { return m_toolList; }
    // Puts the tool into the hand: its name and icon on the tool menu, its own menu (or its
    // description) in the hand's area. An unknown tool changes nothing.
    void SelectTool(bool rightHand, const std::string& toolName);
    // The hand's current tool menu hears no more events until its tool is selected again.
    void DeactivateToolMenu(bool rightHand);
    void RequestToolListRefresh(bool refresh) { m_refreshToolList = refresh; }
    // Greys the buttons of the tools that cannot be used now.
    void RefreshToolList();
    // A tool button's hand labels and colour; every frame for all of them.
    void RestyleToolButton(KZ::GUIElement& button);
    void RestyleToolButtons();
    // The same rule on a button of the mirrored toolbar, with the presenter's tools in place
    // of this user's hands.
    void RestyleRemoteToolButton(KZ::GUIElement& button);
    // The presenter holds these tools (empty: none): the mirrored toolbar shows them.
    void ShowRemoteTools(const std::string& right, const std::string& left);
    KZ::GUIElement* GetRemoteToolbar() const { return m_remoteToolbar.get(); }
    // A project with this many channels was opened: the wrist menu, the tools' menus.
    void UpdateForProject(int channelCount);
    // One check box per channel on the wrist (view 3) for a project of more than one channel
    // opened alone; none otherwise.
    void BuildWristMenu(int channelCount, bool attached);
    // The wrist menu's own loaded tree (tests); null loads "WristMenu.xml".
    void SetWristMenuSource(std::function<std::unique_ptr<KZ::GUIElement>()> source) { m_wristSource = std::move(source); }
    WristMenu* GetWristMenu() const { return m_wristMenu.get(); }
    KZ::GUIElement* GetWristMenuRoot() const { return m_wristMenuRoot.get(); }

    // The menu another user (or a replayed narrator) has open, shown on their behalf on the
    // second display: user id x 256 + menu id, 0 none. The mirrored state is made only when
    // the id changes; it is never on the stack, hears no event and touches nothing here.
    // Menu ids 0 and above 6, and user ids outside the slots, delete it.
    void ShowRemoteMenuState(uint16_t menuState);
    uint16_t GetRemoteMenuState() const { return m_remoteMenuState; }
    MenuState* GetRemoteState() const { return m_remoteState.get(); }
    bool IsRemoteMenuShown() const { return m_remoteMenuShown; }
    int32_t GetRemoteUserId() const { return m_remoteUserId; }
    // How many mirrored states were made so far.
    int GetRemoteStateCreations() const { return m_remoteCreations; }
    const std::string& GetRemoteTool(bool right) const { return right ? m_remoteRightTool : m_remoteLeftTool; }
    // Where a slot's radial menu opened, and the slots whose radial menu is open.
    const glm::mat4& GetRemoteRadialTransform(int slot, bool right) const {
        return (right ? m_remoteRightRadialTransforms : m_remoteLeftRadialTransforms)[size_t(slot & 31)];
    }
    uint32_t GetRemoteRadialOpen(bool right) const { return right ? m_remoteRightRadialOpen : m_remoteLeftRadialOpen; }
    // The presenter's laser line of a hand (0 right, 1 left) drawn by the last PreDrawRemoteGUI:
    // from its start to where it meets the mirrored menu. False when none was drawn.
    bool GetRemoteLaser(int hand, glm::vec3& from, glm::vec3& to) const;
    MenuDisplay* GetRemoteDisplay() const { return m_remoteDisplay; }
    // How many frames drew the mirrored menu on the second display.
    uint64_t GetRemoteMenuDraws() const { return m_remoteMenuDraws; }
    // Per frame, from PreDrawGUIStates and DrawGUIStates: the mirrored menu, toolbar and tool
    // menu with the presenter's laser lines; the other users' radial menus at their hands.
    void PreDrawRemoteGUI();
    void DrawRemoteGUI(const KZ::Camera* camera);

    KZ::EventManager* GetEventManager() const { return m_services.events; }
    InputManager* GetInputManager() const { return m_services.input; }
    MenuDisplay* GetDisplay() const { return m_display; }
    // The settings of the engine the menus belong to.
    ConfigSettings& GetSettings() const { return *m_settings; }

private:
    using MenuTable = ActionTable<MenuStateMachine, MenuEvent>;
    static const MenuTable& Actions();
    // The menu display between its dedicated and normal modes, with the button's caption.
    void OnMinimizeMaximize(const MenuEvent& event);
    void StartState(MenuState& state);
    // Takes a state's tree, receiver and key bindings out of the session.
    void Disconnect(MenuState& state);
    void ShareMenusOpen();
    int32_t ClientState() const { return m_services.clientState ? m_services.clientState() : 0; }
    int32_t UserId() const { return m_services.userId ? m_services.userId() : -1; }
    uint16_t SharedMenuState() const { return m_services.sharedMenuState ? m_services.sharedMenuState() : 0; }
    uint32_t SharedMenusOpen() const { return m_services.sharedMenusOpen ? m_services.sharedMenusOpen() : 0; }
    bool PresentsMenu() const { return UserId() >= 0 && UserId() == (SharedMenuState() >> 8); }
    // The tree drawn in a view of the local display; null for none.
    KZ::GUIElement* ViewTree(int view) const;
    // `slot` names the view's picture cache: the view itself on the local display, 8 + view
    // on the second (mirrored) one.
    void DrawView(MenuDisplay& display, int slot, int view, KZ::GUIElement& tree, bool cursor);
    void DrawView(int view, KZ::GUIElement& tree, bool cursor) { DrawView(*m_display, view, view, tree, cursor); }
    // What a view's picture depends on besides its tree, and the tree's share item by item
    // into `records`; 0 when it cannot be vouched for.
    static uint64_t ViewState(const MenuDisplay& display, int view, bool cursor);
    static uint64_t TreeState(const KZ::GUIElement& tree, std::vector<KZ::DrawRecord>& records);
    // The union of the bounds of the items that differ between the two lists; false when an
    // item that differs may draw anywhere, or the lists do not match item for item.
    static bool ChangedBounds(const std::vector<KZ::DrawRecord>& drawn, const std::vector<KZ::DrawRecord>& now,
                              glm::vec4& bounds);
    // What the picture each view's target holds was drawn from; 0 for none known.
    static constexpr size_t k_viewCaches = 11;
    std::array<uint64_t, k_viewCaches> m_drawnViews{};
    std::array<uint64_t, k_viewCaches> m_drawnTrees{};
    std::array<std::vector<KZ::DrawRecord>, k_viewCaches> m_drawnRecords;
    std::vector<KZ::DrawRecord> m_records;
    std::array<int, k_viewCaches> m_lastViewDraw{};
    void LayOutToolMenu();

    std::vector<std::unique_ptr<MenuState>> m_states;
    std::vector<std::unique_ptr<MenuState>> m_deleteList;
    uint64_t m_stackChanges = 0;
    MenuMachineServices m_services;
    MenuServiceTable m_menuServices;
    MenuDisplay* m_display = nullptr;
    ConfigSettings* const m_settings;
    MenuDisplay* m_remoteDisplay = nullptr;
    KZ::ScreenBufferSizes m_screenBufferSizes;
    bool m_menuShownLastFrame = false;
    std::unique_ptr<KZ::GUIElement> m_toolbar;
    std::unique_ptr<KZ::GUIElement> m_toolMenu;
    std::unique_ptr<KZ::GUIElement> m_wristMenuRoot;
    std::unique_ptr<KZ::GUIElement> m_remoteToolbar;
    std::unique_ptr<KZ::GUIElement> m_remoteToolMenu;
    // The presenter's tool names last shown, and the restyling of a mirrored tool button.
    std::string m_remoteRightTool;
    std::string m_remoteLeftTool;
    std::function<void(KZ::GUIElement&)> m_restyleRemoteToolButton;
    KZ::GUIElement* m_toolList = nullptr;
    // Per tool button (in the list's order): its hand labels, whether its tool is disabled, and
    // the style and activity it was last given, so a frame changes only what changed.
    struct ToolButtonState {
        KZ::GUIElement* rightLabel = nullptr;
        KZ::GUIElement* leftLabel = nullptr;
        bool disabled = false;
        int style = -1;
        int active = -1;
    };
    void RestyleToolButtonAt(size_t index);
    std::vector<ToolButtonState> m_buttonStates;
    // The disabled tools' display names as last rebuilt, and the theme's accent colours.
    std::vector<std::string> m_disabledTools;
    glm::vec4 m_accent{1.0f};
    glm::vec4 m_accentDarker{0.25f, 0.25f, 0.25f, 1.0f};
    glm::vec4 m_accentBright{1.0f};
    bool m_refreshToolList = false;
    // Made when the wrist menu's services are first handed; it reads them from the table.
    void CreateWristMenu();
    std::unique_ptr<WristMenu> m_wristMenu;
    std::function<std::unique_ptr<KZ::GUIElement>()> m_wristSource;
    // The radial menu as loaded, for both hands, until a tool's own replaces one of them.
    std::unique_ptr<KZ::GUIElement> m_ownRadialLeft;
    std::unique_ptr<KZ::GUIElement> m_ownRadialRight;
    KZ::GUIElement* m_radialMenuLeft = nullptr;
    KZ::GUIElement* m_radialMenuRight = nullptr;
    std::shared_ptr<MenuToolchain> m_toolchain;
    std::vector<std::unique_ptr<KZ::GUIElement>> m_pendingElements;
    uint16_t m_remoteMenuState = 0;

    // ---- the mirror of another user's menu (remotemenus.cpp) ----
    void DeleteRemoteState();
    void CreateRemoteState(uint8_t menuId);
    void DrawPresenterLasers();
    void FollowPresenterTools();
    // The mirrored states' owner: a machine without a session (no events, input, voice or
    // sharing), so that a mirrored state cannot act here whatever its own code does.
    std::unique_ptr<MenuStateMachine> m_mirror;
    std::unique_ptr<MenuState> m_remoteState;
    bool m_remoteMenuShown = false;
    bool m_remoteDisplayPlaced = false;
    int32_t m_remoteUserId = 0;
    int m_remoteCreations = 0;
    // The menu id last mirrored (0 none), whether or not it gave a state.
    uint8_t m_remoteMenuId = 0;
    // A mirrored state without a tree (no project yet) is made again only now and then.
    int m_remoteRetryFrames = 0;
    glm::mat4 m_remoteMenuTransform{1.0f};
    uint32_t m_remoteLeftRadialOpen = 0;
    uint32_t m_remoteRightRadialOpen = 0;
    std::array<glm::mat4, 32> m_remoteLeftRadialTransforms{};
    std::array<glm::mat4, 32> m_remoteRightRadialTransforms{};
    std::array<glm::vec3, 4> m_remoteLasers{};
    unsigned m_remoteLasersDrawn = 0;
    uint64_t m_remoteMenuDraws = 0;
};
