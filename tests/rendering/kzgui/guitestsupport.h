/*
 * A test calls Load, which parses the text, subscribes the tree to m_events on mask 0xFF and runs
 * a first layout pass; Move, Button, Click and Scroll then send events through that same manager.
 * The recorder listens on the manager too, so what the elements send in response ends up as lines
 * in m_recorder. Pointer positions and rectangles share the GUI units of m_screen, and rectangles
 * are computed in Update, so a test that changes rules calls it again before aiming at the result.
 */
#pragma once
// Headless GUI trees: loaded from layout text without GPU resources, laid out on a fixed
// screen, driven by pointer events and recorded action by action.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kzframework/kzbasicevents.h"
#include "kzframework/kzeventmanager.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguievents.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguiloader.h"

namespace QvTest {

// One line per action: "action argument checked value value2 inProgress pointer".
inline std::string FormatAction(const KZ::BasicEvents::GUIAction& a) {
    char values[96];
    // Three decimals keep the text stable for exact comparison: an unchecked action with value 50
    // during a drag by pointer 0 gives "0 50.000 0.000 1 0". The size limit cuts off a very long
    // number.
    std::snprintf(values, sizeof(values), "%d %.3f %.3f %d %d", a.checked ? 1 : 0, static_cast<double>(a.value),
                  static_cast<double>(a.value2), a.inProgress ? 1 : 0, a.pointer);
    return a.action + " '" + a.argument + "' " + values;
}

class ActionRecorder : public KZ::EventReceiver<KZ::BasicEvents::GUIAction>,
                       public KZ::EventReceiver<ToolCommandEvent>,
                       public KZ::EventReceiver<KZ::BasicEvents::GUIHoverEvent> {
public:
    explicit ActionRecorder(KZ::EventManager& manager) {
        manager.AddReceiver<KZ::BasicEvents::GUIAction>(this, 0xFF);
        manager.AddReceiver<ToolCommandEvent>(this, 0xFF);
        manager.AddReceiver<KZ::BasicEvents::GUIHoverEvent>(this, 0xFF);
    }
    void EventReceiver_OnEvent(const KZ::BasicEvents::GUIAction& a) override {
        // Only actions are kept whole, so m_actions.size() counts them without the command and
        // hover lines that share m_lines.
        m_actions.push_back(a);
        m_lines.push_back(FormatAction(a));
    }
    void EventReceiver_OnEvent(const ToolCommandEvent& e) override {
        m_lines.push_back("command " + e.action + " '" + e.argument + "'");
    }
    void EventReceiver_OnEvent(const KZ::BasicEvents::GUIHoverEvent& e) override {
        m_lines.push_back(std::string(e.entered ? "enter '" : "leave '") + std::string(e.text) + "'");
    }
    std::string Text() const {
        std::string text;
        for (const std::string& line : m_lines) text += line + "\n";
        return text;
    }
    std::vector<KZ::BasicEvents::GUIAction> m_actions;
    std::vector<std::string> m_lines;
};

class HeadlessGUI {
public:
    // The switch is static and outlives this object, so the destructor turns it on again for
    // whatever test runs next in the process.
    HeadlessGUI() { KZ::GUIGraphics::SetEnabled(false); }
    ~HeadlessGUI() {
        if (m_root) m_root->UnregisterEvents();
        KZ::GUIGraphics::SetEnabled(true);
    }
    // Layout text: the body's content, wrapped in a document.
    KZ::GUIElement* Load(const std::string& bodyContent) {
        const std::string text = "<layout><body>" + bodyContent + "</body></layout>";
        m_root = KZ::GUILoader::GetInstance().LoadDOCFromText(text.data(), text.size(), "test.xml");
        if (m_root) m_root->RegisterEvents(m_events, 0xFF);
        // Gives every element its rectangle, so a test can aim the pointer right after Load.
        Update();
        return m_root.get();
    }
    void Update(float dt = 1.0f / 60.0f) {
        if (m_root) m_root->Update(m_screen, dt, true);
    }
    void Move(float x, float y, int pointer = 0) { m_events.SendEvent(KZ::BasicEvents::GUIPointerMoveEvent{x, y, pointer}, 0xFF); }
    void Button(bool pressed, int pointer = 0) {
        // The event is given no position: a press acts on what the last Move of the same pointer
        // hovered, so Move has to come first.
        KZ::BasicEvents::GUIPointerButtonEvent event;
        event.pressed = pressed;
        event.pointer = pointer;
        m_events.SendEvent(event, 0xFF);
    }
    void Click(float x, float y, int pointer = 0) {
        Move(x, y, pointer);
        Button(true, pointer);
        Button(false, pointer);
    }
    void Scroll(float amount, int pointer = 0) {
        KZ::BasicEvents::OnScrollEvent event;
        event.amount = amount;
        event.kind = 1;
        event.source = pointer;
        m_events.SendEvent(event, 0xFF);
    }
    template <class T>
    T* Find(const std::string& name) {
        return m_root ? m_root->Find<T>(name) : nullptr;
    }

    // 800 x 600 pixels, half height 1: one pixel is 1/300 GUI units on both axes.
    KZ::GUIScreen m_screen{1.0f, 800.0f / 600.0f, 800, 600, {1.0f, 1.0f}};
    KZ::EventManager m_events;
    // Declared after m_events because its constructor registers with that manager.
    ActionRecorder m_recorder{m_events};
    // Declared last, so the tree is destroyed before the manager it is registered with.
    std::unique_ptr<KZ::GUIElement> m_root;
};

}  // namespace QvTest
