#pragma once
// The VR selector: whether the engine runs on the desktop or in a headset and with which back
// end (0 desktop, 1 choosing a device, 2 Oculus, 3 OpenVR), the desktop's VR panel with its
// status line, the project's title over the desktop view, and the window's full-screen
// mode. Frame thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kzframework/kzbasicevents.h"
#include "kzframework/kzeventmanager.h"
#include "rendering/kzgui/kzguielement.h"
#include "kzframework/kzscreenbuffersizes.h"
#include "menustates/actiontable.h"
#include "menustates/menuevent.h"
#include "menustates/menumachineservices.h"
#include "menustates/vrselectorservices.h"

namespace KZ {
class GUILabel;
class GUIInputElement;
namespace VR {
class IVRBackend;
}
}  // namespace KZ
class MenuStateMachine;

class VRSelector : public KZ::EventReceiver<KZ::BasicEvents::OnMouseButtonEvent>,
                   public KZ::EventReceiver<KZ::BasicEvents::OnMouseMoveEvent>,
                   public KZ::EventReceiver<MenuEvent> {
public:
    enum State : int32_t { k_desktop = 0, k_selecting = 1, k_oculus = 2, k_openVR = 3 };
    using Colour = std::array<int32_t, 4>;
    static constexpr Colour k_white{255, 255, 255, 255};
    static constexpr Colour k_red{255, 20, 20, 255};

    VRSelector() = default;
    explicit VRSelector(VRSelectorServices services) : m_services(std::move(services)) {}
    ConfigSettings& Settings() const;
    ~VRSelector() override;
    VRSelector(const VRSelector&) = delete;
    VRSelector& operator=(const VRSelector&) = delete;

    // Loads the panel ("VRSelector.xml"), joins the mouse and menu-event channels; desktop.
    void Init(KZ::EventManager* events, MenuStateMachine* menus, std::shared_ptr<MenuToolchain> toolchain,
              const std::string& layout = "VRSelector.xml");
    // Asks for a state; true when the selector is in it afterwards.
    bool TrySetState(int32_t state);
    void Update(const KZ::ScreenBufferSizes& sizes, const glm::vec2& pointScale, float seconds);
    // The panel and the open project's title over the desktop view.
    void Draw();

    // 0 desktop, 1 selecting a device, 2 Oculus, 3 OpenVR.
    int32_t GetCurrentState() const { return m_state; }
    // The active headset back end; empty on the desktop and while choosing, where the
    // application's own desktop back end draws.
    std::shared_ptr<KZ::VR::IVRBackend> GetVR() const { return m_vr; }
    // True while a headset draws the frame.
    bool ShouldUseVirtualDisplay() const { return m_state == k_oculus || m_state == k_openVR; }
    bool ShouldUseHeadTrackedPointer() const { return m_state == k_oculus; }
    // Switches VR off after this many seconds; zero or less never.
    void SetVrOffTimer(float seconds) { m_vrOffTimer = seconds; }
    void SetIsHidden(bool hidden) { m_isHidden = hidden; }
    bool GetIsHidden() const { return m_isHidden; }
    const std::string& GetStatusText() const { return m_statusText; }
    const Colour& GetStatusColour() const { return m_statusColour; }
    KZ::GUIElement* GetPanel() const { return m_root.get(); }
    // The tool chain given to Init (null for none).
    MenuToolchain* GetToolchain() const { return m_toolchain.get(); }

    // The open project's title over the desktop view: its text (the name in bold, the
    // citation without surrounding white space on a second line when there is one), its font
    // style by the window's area in points, and its opacity after the intro stopped.
    struct Title {
        std::string text;
        const char* style = "Small";
        int32_t alpha = 0;
    };
    static Title MakeTitle(const std::string& name, const std::string& citation, float areaPoints, float introFadeSeconds);

    // A started back end and the state it stands for; the desktop (0) or the selection (1)
    // drop any back end. A headset state without a back end, or an unknown state, is refused.
    bool SetVR(std::shared_ptr<KZ::VR::IVRBackend> backend, int32_t state);
    void SetDesktop() { SetVR(nullptr, k_desktop); }

    // The engine's window (its native handle); full screen acts on it.
    void SetWindow(unsigned long nativeWindow) { m_window = nativeWindow; }
    // A child window (setting "childWindow") is full screen while the desktop is its parent;
    // a top-level window while it was last put there.
    bool GetFullscreen() const;
    // A child window going full screen leaves its host, whose handle it keeps in the window's
    // data slot, and fills the screen; leaving full screen docks it into that host again at
    // the host's size. A top-level window fills the screen with or without the window
    // manager's full-screen state, and leaving it goes back to its size and place from before.
    void SetFullscreen(bool on);

    void EventReceiver_OnEvent(const KZ::BasicEvents::OnMouseButtonEvent& event) override;
    void EventReceiver_OnEvent(const KZ::BasicEvents::OnMouseMoveEvent& event) override;
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    // Whether the selector handles an action (what its layout is checked against).
    static bool KnowsAction(std::string_view name);

private:
    using MenuTable = ActionTable<VRSelector, MenuEvent>;
    static const MenuTable& HeadsetSwitches();
    static const MenuTable& Actions();
    // To a headset from the selection or from the other headset; its kind is told on.
    void SwitchHeadset(int32_t to, int32_t otherHeadset);
    void OnTutorial(const MenuEvent& event);
    void OnCatalogue(const MenuEvent& event);
    void ResetVR();
    void EnterVR(int32_t kind);
    void SetStatus(const std::string& text, const Colour& colour);
    void UpdateButtons();
    void SwitchOff();
    KZ::GUIInputElement* Button(int index) const;

    VRSelectorServices m_services;
    MenuStateMachine* m_menus = nullptr;
    std::shared_ptr<MenuToolchain> m_toolchain;
    std::shared_ptr<KZ::VR::IVRBackend> m_vr;
    std::unique_ptr<KZ::GUIElement> m_root;
    KZ::GUILabel* m_prompt = nullptr;
    // vr_enable, vr_oculus, vr_vive, catalogue, split_eye, fullscreen, muteButton2D.
    std::array<KZ::GUIElement*, 7> m_buttons{};
    KZ::ScreenBufferSizes m_screenSizes;
    glm::vec2 m_pointScale{0.0f};
    int32_t m_state = k_desktop;
    int32_t m_lastVRState = 0;
    std::string m_statusText;
    int32_t m_promptFont = 0;
    float m_statusTimer = 0.0f;
    float m_vrOffTimer = 0.0f;
    Colour m_statusColour{0, 0, 0, 0};
    float m_introFadeTime = 0.0f;
    bool m_isHidden = false;
    unsigned long m_window = 0;
    bool m_fullscreen = false;
    // Where the window was before full screen, given back when it ends (width 0: unknown).
    std::array<int, 4> m_windowedPlace{};
};
