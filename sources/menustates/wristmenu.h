#pragma once
// The wrist menu's receiver (mask 32): one check box per channel of the open project switches
// the channel's intensity on and off in the current render, and the selection buttons choose
// between the open and an attached project. It keeps the check boxes' colours with the
// channels' colours. Frame thread only.
#include <cstdint>
#include <functional>
#include <string_view>

#include <glm/vec3.hpp>

#include "kzframework/kzeventmanager.h"
#include "rendering/kzgui/kzguielement.h"
#include "menustates/actiontable.h"
#include "menustates/menuevent.h"
#include "menustates/menuservicetable.h"

// What the wrist menu uses of the session; the core fills it. Each may be empty (no session).
struct WristMenuServices {
    // The open project's channel count (0 without one) and a channel's colour (0 to 1).
    std::function<int()> channelCount;
    std::function<glm::vec3(int channel)> channelColor;
    std::function<bool()> hasAttachedProject;
    // The current render of the current project; each gives false without one.
    std::function<bool(int channel)> saveSliderValue;
    std::function<bool(int channel, bool on)> toggleIntensity;
    std::function<bool(int channel, float value)> setSliderValue;
    std::function<bool(int channel, float& value)> sliderValue;
    // Records the key frame at the current key-frame time again, when there is one.
    std::function<void()> rerecordKeyFrame;
    // 0 the open project, 1 the attached one, 2 the default selection; both projects exist.
    std::function<void(int selection)> selectProject;
};

class WristMenu : public KZ::EventReceiver<MenuEvent> {
public:
    static constexpr int k_maxChannels = 4;
    // The render's intensity of a channel switched off, in stored units.
    static constexpr float k_channelOff = -19.0f;
    // The value marking the wrist's own events and the volume menu's mirroring ones.
    static constexpr float k_mirror = -999.0f;

    // Reads its services from `services` at each use, so it sees them handed again.
    explicit WristMenu(const MenuServiceTable& services) : m_table(services) {}
    // `events` carries what the menu sends on (mask 32).
    void SetEventManager(KZ::EventManager* events) { m_events = events; }
    // The tree of the wrist menu, not owned; null while there is none.
    void SetRoot(KZ::GUIElement* root) { m_root = root; }
    KZ::GUIElement* GetRoot() const { return m_root; }
    // The check boxes take the channels' colours.
    void UpdateChannelCheckboxes();
    // Checks channel k's box (unchecks, with the slider value 3 kept for when it is checked
    // again); refused for channels outside 0-3 and with an attached project.
    void SetChannelChecked(int k, bool uncheck);
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    // Whether the menu handles an action (what its layout is checked against).
    static bool KnowsAction(std::string_view name);

private:
    using MenuTable = ActionTable<WristMenu, MenuEvent>;
    static const MenuTable& Actions();
    void ToggleChannel(const MenuEvent& event);
    void ToggleSelection(const MenuEvent& event);
    const WristMenuServices& Services() const { return m_table.Of<WristMenuServices>(); }
    bool Attached() const { return Services().hasAttachedProject && Services().hasAttachedProject(); }
    void SetBox(int k, bool checked);

    const MenuServiceTable& m_table;
    KZ::EventManager* m_events = nullptr;
    KZ::GUIElement* m_root = nullptr;
};
