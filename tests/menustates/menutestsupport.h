/*
 * Stands in for the surroundings of the menu machine and turns the calls it makes into short text
 * lines that a test can compare. The display and the states write into a Journal owned by the
 * test, while the session keeps its own list of what would go to the room. Join makes one string
 * of either. What the machine reads, such as the transition, client state or masks, comes from
 * plain fields that a test can change at any time.
 */
#pragma once
// A recording display, session and state for the menu tests.
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "inputmanager/inputmanager.h"
#include "kzframework/kzeventmanager.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguiloader.h"
#include "menustates/menustatemachine.h"
#include "virtualdisplay/menudisplay.h"

namespace MenuTest {

// The shipped menus and their colours, read from the source tree, without GPU resources.
inline void UseShippedMenus() {
    // Runs on every call, since a fixture may have switched graphics on again in between.
    KZ::GUIGraphics::SetEnabled(false);
    // The static's initialiser runs once per process, so the search path is added a single time
    // however many fixtures call this.
    static const bool s_resources = [] {
        KZ::FileSystem::AddResourcesSearchPath(std::string(QV_SOURCE_DIR) + "/resources");
        KZ::GUILoader::GetInstance().SetColorVariablesPath("Menus/");
        return true;
    }();
    (void)s_resources;
}

// For fixtures whose members load menus: declared before them, it sets the menus up first.
struct ShippedMenus {
    ShippedMenus() { UseShippedMenus(); }
};

// The journal every fake writes into, one line per call.
using Journal = std::vector<std::string>;

// Ends every line with a semicolon, the last one too: "a" and "b" give "a;b;", and an empty
// journal gives "".
inline std::string Join(const Journal& journal) {
    std::string text;
    for (const std::string& line : journal) text += line + ";";
    return text;
}

class FakeDisplay : public MenuDisplay {
public:
    // Keeps a reference, so the journal must outlive the display.
    explicit FakeDisplay(Journal& journal) : m_journal(journal) {}
    bool IsViewVisible(int view) const override { return view >= 0 && view < k_viewCount && m_visible[view]; }
    // The pixel size grows with the view, 400 by 200 for view 0 and 1200 by 600 for view 2, but
    // the ratio stays 2 to 1.
    KZ::GUIScreen GetSurface(int view) override { return {1.0f, 2.0f, 400 * (view + 1), 200 * (view + 1), {1.0f, 1.0f}}; }
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    void Bind(int view) override { m_journal.push_back("bind " + std::to_string(view)); }
    void UnBind() override {}
    glm::mat4 GetProjectionMatrix(int) const override { return glm::mat4(1.0f); }
    void DrawCursor(int) override {}
    void TrigerFadeOut() override { m_journal.push_back("fade"); }
    void Draw(const KZ::Camera*, bool menuOpen) override { m_journal.push_back(menuOpen ? "draw open" : "draw handles"); }
    bool HasHandleMenu() const override { return m_handleMenu; }
    // Set by the test alone: the two StartTransition calls write a line and leave it as it is.
    int32_t GetTransitionState() const override { return m_transition; }
    void StartTransitionToDedicatedMode() override { m_journal.push_back("to dedicated"); }
    void StartTransitionToNormalMode() override { m_journal.push_back("to normal"); }
    void SetScreenSize(const KZ::ScreenBufferSizes& sizes) override { m_sizes = sizes; }
    // A diagonal of 2 differs from the identity, so "transform 2.000000" in the session's list
    // shows that this matrix was sent.
    glm::mat4 GetHandleObjectTransfrom() const override { return glm::mat4(2.0f); }
    // Ignores views out of range, just as IsViewVisible calls them invisible.
    void SetViewVisible(int view, bool visible) override {
        if (view >= 0 && view < k_viewCount) m_visible[view] = visible;
    }
    void ChangeWristMenuWidthHeight(float scale) override { m_wristScale = scale; }

    Journal& m_journal;
    bool m_visible[k_viewCount] = {true, true, true, false, false, false, false, false};
    bool m_enabled = false;
    bool m_handleMenu = false;
    int32_t m_transition = 0;
    float m_wristScale = 0.0f;
    KZ::ScreenBufferSizes m_sizes;
};

// A multiplayer client and world state that only record what the machine sends.
struct FakeSession {
    int32_t clientState = 0;
    int32_t userId = -1;
    uint16_t sharedMenuState = 0;
    uint32_t sharedMenusOpen = 0;
    Journal sent;

    // The callbacks hold a pointer to this session, so it must stay in place for as long as the
    // machine uses them. They read the fields when called, so changes made after BindInputs take
    // effect.
    MenuMachineServices Services(InputManager* input, KZ::EventManager* events) {
        MenuMachineServices s;
        s.input = input;
        s.events = events;
        s.clientState = [this] { return clientState; };
        s.userId = [this] { return userId; };
        s.sharedMenuState = [this] { return sharedMenuState; };
        s.sharedMenusOpen = [this] { return sharedMenusOpen; };
        s.updateNarrationMenuState = [this](uint16_t v) { sent.push_back("menu " + std::to_string(v)); };
        s.updateAreMenusOpen = [this](uint32_t mask, bool open) {
            sent.push_back("open " + std::to_string(mask) + (open ? " y" : " n"));
        };
        // Records just the first element of the matrix, enough to recognise the one from the fake
        // display.
        s.updateNarrationMenuTransform = [this](const glm::mat4& m) { sent.push_back("transform " + std::to_string(m[0][0])); };
        return s;
    }
};

// A menu with one button "go" (half size 0.25) at the centre of the screen; its handler and its
// key binding (input code 10, on release) write into the journal.
struct TestStateOptions {
    // Starts each journal line of the state and is also its button's argument. It goes into the
    // XML unescaped, so it must hold no quotes or ampersands when there is a tree.
    std::string name;
    uint8_t menuId = 1;
    bool open = true;
    bool root = false;
    bool withTree = true;
};

class TestState : public MenuEventState {
public:
    // The base is initialised before the members, so menuId is read before the options are moved
    // from.
    TestState(MenuStateMachine* machine, Journal& journal, TestStateOptions options)
        : MenuEventState(machine, options.menuId), m_journal(journal), m_options(std::move(options)) {}
    // Marks the moment of deletion, which can come later than the exit.
    ~TestState() override { Log("deleted"); }
    void Init() override {
        Log("init");
        RegisterMenuEvents();
        if (m_options.withTree) {
            // The button is centred at 50 percent both ways and 0.5 wide and high, so it reaches
            // 0.25 to each side and a click at (0, 0) hits it.
            const std::string text =
                "<layout><body><element name=\"b\" class=\"Button\" action=\"go\" argument=\"" + m_options.name +
                "\"><position cleft.rel=\"50\" ctop.rel=\"50\" width.abs=\"0.5\" height.abs=\"0.5\"/></element></body></layout>";
            m_root = KZ::GUILoader::GetInstance().LoadDOCFromText(text.data(), text.size(), "test.xml");
        }
        AddEvent("go", [this](const MenuEvent& e) { Log("go " + e.argument); });
        // Bound with this as the last argument, which ties the key to the state. Without an input
        // manager the state simply has no key.
        if (InputManager* input = GetInputManager()) input->BindFunction(10, InputManager::Released, [this] { Log("key"); }, this);
    }
    void OnExit() override { Log("exit"); }
    void Pause() override {
        // Logged before the base class acts, so this line precedes whatever that causes.
        Log("pause");
        MenuEventState::Pause();
    }
    void Resume() override {
        Log("resume");
        MenuEventState::Resume();
    }
    void Update(float, const KZ::Camera*) override { Log("update"); }
    void NonGUIDraw(const KZ::Camera*) override { Log("nongui"); }
    void OnMenuButton() override {
        // Reads demoMode during the call, which shows a change that is undone before the key
        // handling returns.
        Log(std::string("button demo ") + (ConfigManager::GetBoolVariable("demoMode") ? "on" : "off"));
    }
    bool IsMenuOpen() const override { return m_options.open; }
    bool IsRootState() const override { return m_options.root; }
    void Log(const std::string& what) { m_journal.push_back(m_options.name + " " + what); }

private:
    Journal& m_journal;
    TestStateOptions m_options;
};

}  // namespace MenuTest
