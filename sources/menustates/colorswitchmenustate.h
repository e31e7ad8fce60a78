#pragma once
// The colour-switch menu: a channel label per channel of the project the menus edit (up to
// four), a column of the ten named colours, and per channel a wire from its label to an end
// point that the user drags onto a colour; the colour-blind check box sets a preset. Colours
// go to the project at once (it applies and shares them).
#include <array>
#include <cstdint>
#include <string_view>

#include <glm/vec2.hpp>

#include "menustates/actiontable.h"
#include "menustates/menustate.h"

namespace KZ {
class GUIDraggable;
}
class VolumeMenuProject;

class ColorSwitchMenuState : public MenuState, public KZ::EventReceiver<MenuEvent> {
public:
    static constexpr uint8_t k_menuId = 4;
    static constexpr int k_channels = 4;

    explicit ColorSwitchMenuState(MenuStateMachine* machine) : MenuState(machine, k_menuId) {}
    ~ColorSwitchMenuState() override;
    // Without a project the state builds no menu and only "colorSwitch_exit" is handled.
    void Init() override;
    void Update(float seconds, const KZ::Camera* camera) override;
    bool IsMenuOpen() const override { return true; }
    void OnMenuButton() override;
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    const void* GetMenuReceiver() const override { return static_cast<const KZ::EventReceiver<MenuEvent>*>(this); }
    // The machine's manager (the receiver base has the same name for the one it joined).
    using MenuState::GetEventManager;
    // Whether the menu handles an action (what its layout is checked against).
    static bool KnowsAction(std::string_view name);

    // The slot a drop at that height lands on: the nearest of the ten, halves away from zero.
    // `blockY` is the channel block's centre and `halfHeight` the colour column's half height.
    static int SlotAt(float y, float blockY, float halfHeight);
    // Where slot `slot` has its centre.
    static float SlotY(int slot, float blockY, float halfHeight);

    const std::array<int32_t, k_channels>& GetColorIds() const { return m_colorIds; }
    int32_t GetChannelCount() const { return m_channelCount; }
    const std::array<glm::vec2, k_channels>& GetEndPointUV() const { return m_endPointUV; }
    KZ::GUIDraggable* GetEndPoint(int channel) const { return m_endPoints[size_t(channel)]; }

private:
    using MenuTable = ActionTable<ColorSwitchMenuState, MenuEvent>;
    static const MenuTable& Actions();
    // The menu was built for a project, and it is still open.
    bool HasProject() const;
    VolumeMenuProject* Project() const;
    void ShowChannels();
    void ReadColors();
    void SetColor(int channel, int id);
    void ColorBlindPreset();
    void SetColorBlindMode(bool on);
    void RefreshKeyFrame();

    std::array<KZ::GUIElement*, k_channels> m_wires{};
    std::array<KZ::GUIElement*, k_channels> m_channelLabels{};
    std::array<KZ::GUIDraggable*, k_channels> m_endPoints{};
    KZ::GUIElement* m_colorsBlock = nullptr;
    KZ::GUIElement* m_channelBlock = nullptr;
    std::array<float, k_channels> m_labelV{};
    std::array<int32_t, k_channels> m_colorIds{0, 3, 5, 6};
    int32_t m_channelCount = 0;
    std::array<bool, k_channels> m_wasDragging{};
    std::array<glm::vec2, k_channels> m_endPointUV{};
    bool m_hasProject = false;
};
